#include "decoder/vulkan/vulkan_decode_error.hpp"

#include <cstdio>

#include "core/fault.hpp"

namespace tavrinel::decoder::vulkan {

namespace {

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

VulkanDecodeError VulkanDecodeError::loader(const char* reason) {
    VulkanDecodeError e(Kind::Loader);
    e.text_ = reason;
    return e;
}

VulkanDecodeError VulkanDecodeError::create_instance(VkResultCode result) {
    VulkanDecodeError e(Kind::CreateInstance);
    e.result_ = result;
    return e;
}

VulkanDecodeError VulkanDecodeError::enumerate_physical_devices(VkResultCode result) {
    VulkanDecodeError e(Kind::EnumeratePhysicalDevices);
    e.result_ = result;
    return e;
}

VulkanDecodeError VulkanDecodeError::no_decode_queue() { return VulkanDecodeError(Kind::NoDecodeQueue); }

VulkanDecodeError VulkanDecodeError::call_failed(const char* call, VkResultCode result) {
    VulkanDecodeError e(Kind::CallFailed);
    e.text_ = call;
    e.result_ = result;
    return e;
}

VulkanDecodeError VulkanDecodeError::no_image_format(std::uint32_t image_usage) {
    VulkanDecodeError e(Kind::NoImageFormat);
    e.words_[0] = image_usage;
    return e;
}

VulkanDecodeError VulkanDecodeError::dpb_output_must_coincide() {
    return VulkanDecodeError(Kind::DpbOutputMustCoincide);
}

VulkanDecodeError VulkanDecodeError::coded_extent_out_of_bounds(const CodedExtent& extent) {
    VulkanDecodeError e(Kind::CodedExtentOutOfBounds);
    e.words_ = {extent.width,     extent.height,     extent.min_width,         extent.min_height,
                extent.max_width, extent.max_height, extent.granularity_width, extent.granularity_height};
    return e;
}

VulkanDecodeError VulkanDecodeError::no_memory_type(std::uint32_t type_bits,
                                                    std::uint32_t required_properties) {
    VulkanDecodeError e(Kind::NoMemoryType);
    e.words_[0] = type_bits;
    e.words_[1] = required_properties;
    return e;
}

VulkanDecodeError VulkanDecodeError::h264_syntax(const codec::h264::H264SyntaxError& error) {
    VulkanDecodeError e(Kind::H264Syntax);
    e.h264_ = error;
    return e;
}

VulkanDecodeError VulkanDecodeError::hevc_syntax(const codec::hevc::HevcSyntaxError& error) {
    VulkanDecodeError e(Kind::HevcSyntax);
    e.hevc_ = error;
    return e;
}

VulkanDecodeError VulkanDecodeError::dpb(const DpbError& error) {
    VulkanDecodeError e(Kind::Dpb);
    e.dpb_ = error;
    return e;
}

VulkanDecodeError VulkanDecodeError::av1_dpb(const Av1DpbError& error) {
    VulkanDecodeError e(Kind::Av1Dpb);
    e.av1_dpb_ = error;
    return e;
}

VulkanDecodeError VulkanDecodeError::no_active_parameter_sets(std::uint32_t id) {
    VulkanDecodeError e(Kind::NoActiveParameterSets);
    e.words_[0] = id;
    return e;
}

VulkanDecodeError VulkanDecodeError::command_unavailable(const char* command) {
    VulkanDecodeError e(Kind::CommandUnavailable);
    e.text_ = command;
    return e;
}

std::string VulkanDecodeError::av1_message() const {
    if (av1_refusal_.empty()) return std::string(codec::h264::message(av1_error_));
    return "unsupported AV1 syntax: " + std::string(av1_refusal_);
}

std::string VulkanDecodeError::message() const {
    const auto number = [this](std::size_t i) { return std::to_string(words_[i]); };
    switch (kind_) {
        case Kind::Loader: return "failed to load the Vulkan loader: " + std::string(text_);
        case Kind::CreateInstance: return "vkCreateInstance failed: " + vk_result_text(result_);
        case Kind::EnumeratePhysicalDevices:
            return "vkEnumeratePhysicalDevices failed: " + vk_result_text(result_);
        case Kind::NoDecodeQueue:
            return "no physical device advertises a VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR "
                   "queue family";
        case Kind::CallFailed: return std::string(text_) + " failed: " + vk_result_text(result_);
        case Kind::NoImageFormat:
            return "driver reported no VK_KHR_video_decode_queue image format for usage " +
                   image_usage_names(words_[0]);
        case Kind::DpbOutputMustCoincide:
            return "driver requires separate DPB/output images (DPB_AND_OUTPUT_COINCIDE not "
                   "advertised)";
        case Kind::CodedExtentOutOfBounds:
            return "requested " + number(0) + "x" + number(1) +
                   " outside driver-reported coded-extent bounds " + number(2) + "x" + number(3) +
                   "..=" + number(4) + "x" + number(5) + " (granularity " + number(6) + "x" +
                   number(7) + ")";
        case Kind::NoMemoryType:
            return "no memory type matches requirements (type_bits=" + hex(words_[0]) +
                   ", required=" + memory_property_names(words_[1]) + ")";
        case Kind::H264Syntax: return h264_.message();
        case Kind::HevcSyntax: return hevc_.message();
        case Kind::Av1Syntax: return av1_message();
        case Kind::Dpb: return dpb_.message();
        case Kind::Av1Dpb: return av1_dpb_.message();
        case Kind::NoActiveParameterSets:
            return "no active SPS/PPS for this packet (id " + number(0) + ")";
        case Kind::CommandUnavailable: return std::string(text_) + " is not available";
    }
    raise_fault("VulkanDecodeError outside its kinds");
}

namespace {

// The slot table's rule that refused, as the step of the decode error.
template <bool Av1>
std::string_view slot_table_step(const SlotTableError<Av1>& error) {
    switch (error.kind()) {
        case DpbErrorKind::OutstandingZeroCopyHandle: return Av1 ? "AV1 DPB slot handed out" : "DPB slot handed out";
        case DpbErrorKind::NoFreeSlot: return Av1 ? "no free AV1 DPB slot" : "no free DPB slot";
        case DpbErrorKind::SlotOutOfRange: return Av1 ? "AV1 DPB slot out of range" : "DPB slot out of range";
    }
    raise_fault("DpbErrorKind outside its kinds");
}

}  // namespace

DecodeError VulkanDecodeError::to_decode_error(VulkanDecodeError error) {
    // VK_ERROR_DEVICE_LOST: the device is gone and every later command on it fails.
    constexpr VkResultCode kDeviceLost = -4;
    switch (error.kind_) {
        case Kind::CreateInstance: return DecodeError::unsupported().with_cause(error.result_, "vkCreateInstance");
        case Kind::EnumeratePhysicalDevices:
            return DecodeError::unsupported().with_cause(error.result_, "vkEnumeratePhysicalDevices");
        case Kind::CallFailed:
            return (error.result_ == kDeviceLost ? DecodeError::device_lost() : DecodeError::backend_failure())
                .with_cause(error.result_, error.text_);
        case Kind::Loader: return DecodeError::unsupported().at(error.text_);
        case Kind::NoDecodeQueue: return DecodeError::unsupported().at("vkGetPhysicalDeviceQueueFamilyProperties2");
        case Kind::NoImageFormat: return DecodeError::unsupported().at("vkGetPhysicalDeviceVideoFormatPropertiesKHR");
        case Kind::DpbOutputMustCoincide:
            return DecodeError::unsupported().at("vkGetPhysicalDeviceVideoCapabilitiesKHR");
        case Kind::CommandUnavailable: return DecodeError::unsupported().at(error.text_);
        case Kind::CodedExtentOutOfBounds:
            return DecodeError::invalid_input().at("vkGetPhysicalDeviceVideoCapabilitiesKHR");
        case Kind::H264Syntax:
        case Kind::HevcSyntax:
        case Kind::Av1Syntax:
        case Kind::NoActiveParameterSets: return DecodeError::invalid_input();
        case Kind::NoMemoryType: return DecodeError::backend_failure().at("vkGetPhysicalDeviceMemoryProperties");
        case Kind::Dpb: return DecodeError::backend_failure().at(slot_table_step(error.dpb_));
        case Kind::Av1Dpb: return DecodeError::backend_failure().at(slot_table_step(error.av1_dpb_));
    }
    raise_fault("VulkanDecodeError outside its kinds");
}

}  // namespace tavrinel::decoder::vulkan
