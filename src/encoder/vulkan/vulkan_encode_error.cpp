#include "encoder/vulkan/vulkan_encode_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::encoder::vulkan {

using ::tavrinel::vulkan::image_usage_text;
using ::tavrinel::vulkan::video_codec_operation_text;
using ::tavrinel::vulkan::to_codec_error;

VulkanEncodeError VulkanEncodeError::no_encode_queue(std::uint32_t operation) {
    VulkanEncodeError e(Kind::NoEncodeQueue);
    e.words_[0] = operation;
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

std::string VulkanEncodeError::message() const {
    const auto number = [this](std::size_t i) { return std::to_string(words_[i]); };
    switch (kind_) {
        case Kind::Vulkan: return vulkan_.message();
        case Kind::NoEncodeQueue:
            return "no physical device advertises a " + video_codec_operation_text(words_[0]) + " queue family";
        case Kind::NoImageFormat:
            return "driver reported no VK_KHR_video_encode_queue image format for usage " + image_usage_text(words_[0]);
        case Kind::MinExtentNotAligned:
            return "driver's reported min coded extent " + number(0) + "x" + number(1) + " is not macroblock-aligned";
    }
    raise_fault("VulkanEncodeError outside its kinds");
}

EncodeError VulkanEncodeError::to_encode_error(const VulkanEncodeError& error) {
    switch (error.kind_) {
        case Kind::Vulkan: return to_codec_error<EncodeError>(error.vulkan_);
        case Kind::NoEncodeQueue: return EncodeError::unsupported().at("vkGetPhysicalDeviceQueueFamilyProperties2");
        case Kind::NoImageFormat: return EncodeError::unsupported().at("vkGetPhysicalDeviceVideoFormatPropertiesKHR");
        case Kind::MinExtentNotAligned:
            return EncodeError::unsupported().at("vkGetPhysicalDeviceVideoCapabilitiesKHR");
    }
    raise_fault("VulkanEncodeError outside its kinds");
}

}  // namespace tavrinel::encoder::vulkan
