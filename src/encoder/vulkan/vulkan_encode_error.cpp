#include "encoder/vulkan/vulkan_encode_error.hpp"

#include <cstdio>

#include "core/fault.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

using decoder::vulkan::vk_result_text;

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

std::string flags_text(std::uint32_t flags, std::string (*names)(std::uint32_t)) {
    if (flags == 0) return "(empty)";
    std::string text = names(flags);
    std::uint32_t unnamed = 0;
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((flags & bit) != 0 && names(bit).empty()) unnamed |= bit;
    }
    if (unnamed != 0) text += (text.empty() ? "" : " | ") + hex(unnamed);
    return text;
}

}  // namespace

std::string image_usage_text(std::uint32_t usage) { return flags_text(usage, decoder::vulkan::image_usage_names); }

std::string memory_property_text(std::uint32_t properties) {
    return flags_text(properties, decoder::vulkan::memory_property_names);
}

VulkanEncodeError VulkanEncodeError::loader(const char* reason) {
    VulkanEncodeError e(Kind::Loader);
    e.text_ = reason;
    return e;
}

VulkanEncodeError VulkanEncodeError::create_instance(VkResultCode result) {
    VulkanEncodeError e(Kind::CreateInstance);
    e.result_ = result;
    return e;
}

VulkanEncodeError VulkanEncodeError::enumerate_physical_devices(VkResultCode result) {
    VulkanEncodeError e(Kind::EnumeratePhysicalDevices);
    e.result_ = result;
    return e;
}

VulkanEncodeError VulkanEncodeError::no_encode_queue() { return VulkanEncodeError(Kind::NoEncodeQueue); }

VulkanEncodeError VulkanEncodeError::call_failed(const char* call, VkResultCode result) {
    VulkanEncodeError e(Kind::CallFailed);
    e.text_ = call;
    e.result_ = result;
    return e;
}

VulkanEncodeError VulkanEncodeError::no_image_format(std::uint32_t image_usage) {
    VulkanEncodeError e(Kind::NoImageFormat);
    e.words_[0] = image_usage;
    return e;
}

VulkanEncodeError VulkanEncodeError::min_extent_not_aligned(std::uint32_t width, std::uint32_t height) {
    VulkanEncodeError e(Kind::MinExtentNotAligned);
    e.words_[0] = width;
    e.words_[1] = height;
    return e;
}

VulkanEncodeError VulkanEncodeError::coded_extent_out_of_bounds(const CodedExtent& x) {
    VulkanEncodeError e(Kind::CodedExtentOutOfBounds);
    e.words_ = {x.width,     x.height,     x.min_width,         x.min_height,
                x.max_width, x.max_height, x.granularity_width, x.granularity_height};
    return e;
}

VulkanEncodeError VulkanEncodeError::no_memory_type(std::uint32_t type_bits, std::uint32_t required_properties) {
    VulkanEncodeError e(Kind::NoMemoryType);
    e.words_[0] = type_bits;
    e.words_[1] = required_properties;
    return e;
}

VulkanEncodeError VulkanEncodeError::command_unavailable(const char* command) {
    VulkanEncodeError e(Kind::CommandUnavailable);
    e.text_ = command;
    return e;
}

std::string VulkanEncodeError::message() const {
    const auto number = [this](std::size_t i) { return std::to_string(words_[i]); };
    switch (kind_) {
        case Kind::Loader: return "failed to load the Vulkan loader: " + std::string(text_);
        case Kind::CreateInstance: return "vkCreateInstance failed: " + vk_result_text(result_);
        case Kind::EnumeratePhysicalDevices: return "vkEnumeratePhysicalDevices failed: " + vk_result_text(result_);
        case Kind::NoEncodeQueue:
            return "no physical device advertises a VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR queue family";
        case Kind::CallFailed: return std::string(text_) + " failed: " + vk_result_text(result_);
        case Kind::NoImageFormat:
            return "driver reported no VK_KHR_video_encode_queue image format for usage " + image_usage_text(words_[0]);
        case Kind::MinExtentNotAligned:
            return "driver's reported min coded extent " + number(0) + "x" + number(1) + " is not macroblock-aligned";
        case Kind::CodedExtentOutOfBounds:
            return "requested " + number(0) + "x" + number(1) + " outside driver-reported coded-extent bounds " +
                   number(2) + "x" + number(3) + "..=" + number(4) + "x" + number(5) + " (granularity " + number(6) +
                   "x" + number(7) + ")";
        case Kind::NoMemoryType:
            return "no memory type matches requirements (type_bits=" + hex(words_[0]) +
                   ", required=" + memory_property_text(words_[1]) + ")";
        case Kind::CommandUnavailable: return std::string(text_) + " is not available";
    }
    raise_fault("VulkanEncodeError outside its kinds");
}

EncodeError VulkanEncodeError::to_encode_error(const VulkanEncodeError& error) {
    switch (error.kind_) {
        case Kind::CreateInstance: return EncodeError::unsupported().with_cause(error.result_, "vkCreateInstance");
        case Kind::EnumeratePhysicalDevices:
            return EncodeError::unsupported().with_cause(error.result_, "vkEnumeratePhysicalDevices");
        case Kind::Loader: return EncodeError::unsupported().at(error.text_);
        case Kind::NoEncodeQueue: return EncodeError::unsupported().at("vkGetPhysicalDeviceQueueFamilyProperties2");
        case Kind::NoImageFormat: return EncodeError::unsupported().at("vkGetPhysicalDeviceVideoFormatPropertiesKHR");
        case Kind::MinExtentNotAligned:
            return EncodeError::unsupported().at("vkGetPhysicalDeviceVideoCapabilitiesKHR");
        case Kind::CommandUnavailable: return EncodeError::unsupported().at(error.text_);
        case Kind::CallFailed: return EncodeError::backend_failure().with_cause(error.result_, error.text_);
        case Kind::NoMemoryType: return EncodeError::backend_failure().at("vkGetPhysicalDeviceMemoryProperties");
        case Kind::CodedExtentOutOfBounds:
            return EncodeError::invalid_input().at("vkGetPhysicalDeviceVideoCapabilitiesKHR");
    }
    raise_fault("VulkanEncodeError outside its kinds");
}

}  // namespace tavrinel::encoder::vulkan
