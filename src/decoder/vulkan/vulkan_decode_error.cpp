/*
 * Builds the decoder's errors, words them for display and reduces them to a DecodeError. Each
 * factory here sets a kind and at most one further field, leaving the others at their defaults, so
 * a field means something only together with its kind. Both message() and to_decode_error()
 * therefore switch on the kind first and then read the field that belongs to it. A new kind needs
 * a case in both switches, since a value that matches none ends in raise_fault.
 */
#include "decoder/vulkan/vulkan_decode_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::decoder::vulkan {

using ::tavrinel::vulkan::image_usage_names;
using ::tavrinel::vulkan::video_codec_operation_text;
using ::tavrinel::vulkan::to_codec_error;

VulkanDecodeError VulkanDecodeError::no_decode_queue(std::uint32_t operation) {
    VulkanDecodeError e(Kind::NoDecodeQueue);
    e.word_ = operation;
    return e;
}

// The whole usage mask is kept in word_, so that message() can list its bits by name.
VulkanDecodeError VulkanDecodeError::no_image_format(std::uint32_t image_usage) {
    VulkanDecodeError e(Kind::NoImageFormat);
    e.word_ = image_usage;
    return e;
}

VulkanDecodeError VulkanDecodeError::dpb_output_must_coincide() {
    return VulkanDecodeError(Kind::DpbOutputMustCoincide);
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

// The id is the one that was asked for and not matched: for a PPS that names SPS 1 beside an SPS
// with id 0, it is 1.
VulkanDecodeError VulkanDecodeError::no_active_parameter_sets(std::uint32_t id) {
    VulkanDecodeError e(Kind::NoActiveParameterSets);
    e.word_ = id;
    return e;
}

// An empty refusal text is what marks a bitstream error, so a refusal must carry a text that is
// not empty. The bitstream error is an H264Error and takes its wording from the H.264 messages.
std::string VulkanDecodeError::av1_message() const {
    if (av1_refusal_.empty()) return std::string(codec::h264::message(av1_error_));
    return "unsupported AV1 syntax: " + std::string(av1_refusal_);
}

std::string VulkanDecodeError::message() const {
    // There is no default label, so a compiler that checks switches over enumerations can point
    // out a kind that has no text yet.
    switch (kind_) {
        case Kind::Vulkan: return vulkan_.message();
        case Kind::NoDecodeQueue:
            return "no physical device advertises a " + video_codec_operation_text(word_) + " queue family";
        case Kind::NoImageFormat:
            return "driver reported no VK_KHR_video_decode_queue image format for usage " +
                   image_usage_names(word_);
        case Kind::DpbOutputMustCoincide:
            return "driver requires separate DPB/output images (DPB_AND_OUTPUT_COINCIDE not "
                   "advertised)";
        case Kind::H264Syntax: return h264_.message();
        case Kind::HevcSyntax: return hevc_.message();
        case Kind::Av1Syntax: return av1_message();
        case Kind::Dpb: return dpb_.message();
        case Kind::Av1Dpb: return av1_dpb_.message();
        case Kind::NoActiveParameterSets:
            return "no active SPS/PPS for this packet (id " + std::to_string(word_) + ")";
    }
    raise_fault("VulkanDecodeError outside its kinds");
}

namespace {

// The slot table's rule that refused, as the step of the decode error.
template <bool Av1>
std::string_view slot_table_step(const SlotTableError<Av1>& error) {
    // Av1 is fixed at compile time and changes just the wording. The views returned point at
    // string literals, so they stay valid after the error is gone.
    switch (error.kind()) {
        case DpbErrorKind::OutstandingZeroCopyHandle: return Av1 ? "AV1 DPB slot handed out" : "DPB slot handed out";
        case DpbErrorKind::NoFreeSlot: return Av1 ? "no free AV1 DPB slot" : "no free DPB slot";
        case DpbErrorKind::SlotOutOfRange: return Av1 ? "AV1 DPB slot out of range" : "DPB slot out of range";
    }
    raise_fault("DpbErrorKind outside its kinds");
}

}  // namespace

DecodeError VulkanDecodeError::to_decode_error(VulkanDecodeError error) {
    switch (error.kind_) {
        case Kind::Vulkan: return to_codec_error<DecodeError>(error.vulkan_);
        case Kind::NoDecodeQueue: return DecodeError::unsupported().at("vkGetPhysicalDeviceQueueFamilyProperties2");
        case Kind::NoImageFormat: return DecodeError::unsupported().at("vkGetPhysicalDeviceVideoFormatPropertiesKHR");
        case Kind::DpbOutputMustCoincide:
            return DecodeError::unsupported().at("vkGetPhysicalDeviceVideoCapabilitiesKHR");
        // These four give up their detail: the result names no step, so a caller that wants the
        // text has to take message() before converting.
        case Kind::H264Syntax:
        case Kind::HevcSyntax:
        case Kind::Av1Syntax:
        case Kind::NoActiveParameterSets: return DecodeError::invalid_input();
        // The template argument is deduced from the field's type, which is how the two slot tables
        // get different step names without a flag being passed.
        case Kind::Dpb: return DecodeError::backend_failure().at(slot_table_step(error.dpb_));
        case Kind::Av1Dpb: return DecodeError::backend_failure().at(slot_table_step(error.av1_dpb_));
    }
    raise_fault("VulkanDecodeError outside its kinds");
}

}  // namespace tavrinel::decoder::vulkan
