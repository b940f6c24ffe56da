// The Vulkan decoder's error: each kind's text (those of the shared core's steps among them) and
// the one mapping to the decode error.

#include <gtest/gtest.h>

#include <string>

#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "vulkan/vulkan_api.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

using ::tavrinel::vulkan::VulkanLoaderError;
using codec::h264::H264Error;
using codec::h264::H264SyntaxError;
using codec::hevc::HevcSyntaxError;

// Shaped like the AV1 readers' error: a refusal text or an H264Error.
struct Av1LikeError {
    const char* text = nullptr;
    H264Error code = H264Error::Truncated;
    bool is_refusal() const { return text != nullptr; }
    std::string_view refusal() const { return text != nullptr ? text : ""; }
    H264Error error() const { return code; }
};

// Each error's text, and the decode error it becomes with the step it names.
TEST(VulkanDecodeError, TextsAndDecodeErrors) {
    using K = DecodeError::Kind;
    const struct {
        const char* name;
        VulkanDecodeError error;
        const char* text;
        K kind;
        const char* step;  // the step the decode error names; empty for a stream's own fault
    } cases[] = {
        {"loader", VulkanError::loader(VulkanLoaderError::no_entry_point()),
         "failed to load the Vulkan loader: the Vulkan loader library has no vkGetInstanceProcAddr", K::Unsupported,
         "the Vulkan loader library has no vkGetInstanceProcAddr"},
        {"instance", VulkanError::create_instance(-9), "vkCreateInstance failed: ERROR_INCOMPATIBLE_DRIVER",
         K::Unsupported, "vkCreateInstance"},
        {"enumerate", VulkanError::enumerate_physical_devices(-3),
         "vkEnumeratePhysicalDevices failed: ERROR_INITIALIZATION_FAILED", K::Unsupported, "vkEnumeratePhysicalDevices"},
        {"no queue", VulkanDecodeError::no_decode_queue(VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR),
         "no physical device advertises a VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR queue family", K::Unsupported, "vkGetPhysicalDeviceQueueFamilyProperties2"},
        {"call failed", VulkanError::call_failed("vkCreateDevice", -7),
         "vkCreateDevice failed: ERROR_EXTENSION_NOT_PRESENT", K::BackendFailure, "vkCreateDevice"},
        {"call failed, unnamed result", VulkanError::call_failed("vkQueueSubmit2", -424242),
         "vkQueueSubmit2 failed: -424242", K::BackendFailure, "vkQueueSubmit2"},
        {"call failed, a video result", VulkanError::call_failed("vkCreateVideoSessionParametersKHR", -1000299000),
         "vkCreateVideoSessionParametersKHR failed: ERROR_INVALID_VIDEO_STD_PARAMETERS_KHR", K::BackendFailure, "vkCreateVideoSessionParametersKHR"},
        {"no image format", VulkanDecodeError::no_image_format(0x1400),
         "driver reported no VK_KHR_video_decode_queue image format for usage VIDEO_DECODE_DST_KHR | "
         "VIDEO_DECODE_DPB_KHR",
         K::Unsupported, "vkGetPhysicalDeviceVideoFormatPropertiesKHR"},
        {"command unavailable", VulkanError::command_unavailable("vkQueueSubmit2"),
         "vkQueueSubmit2 is not available", K::Unsupported, "vkQueueSubmit2"},
        {"coincide", VulkanDecodeError::dpb_output_must_coincide(),
         "driver requires separate DPB/output images (DPB_AND_OUTPUT_COINCIDE not advertised)", K::Unsupported, "vkGetPhysicalDeviceVideoCapabilitiesKHR"},
        {"coded extent", VulkanError::coded_extent_out_of_bounds({4096, 2304, 64, 64, 4096, 2160, 16, 16}),
         "requested 4096x2304 outside driver-reported coded-extent bounds 64x64..=4096x2160 (granularity 16x16)",
         K::InvalidInput, "vkGetPhysicalDeviceVideoCapabilitiesKHR"},
        {"no memory type for a buffer", VulkanError::no_memory_type(0x3, 0x6),
         "no memory type matches requirements (type_bits=0x3, required=HOST_VISIBLE | HOST_COHERENT)",
         K::BackendFailure, "vkGetPhysicalDeviceMemoryProperties"},
        {"no memory type for the session", VulkanError::no_memory_type(0xffffffff, 0),
         "no memory type matches requirements (type_bits=0xffffffff, required=)", K::BackendFailure, "vkGetPhysicalDeviceMemoryProperties"},
        {"H.264 refusal",
         VulkanDecodeError::h264_syntax(H264SyntaxError::unsupported("scaling matrices are not supported")),
         "unsupported H.264 syntax: scaling matrices are not supported", K::InvalidInput, ""},
        {"H.264 malformed", VulkanDecodeError::h264_syntax(H264Error::Truncated), "truncated H.264 bitstream data",
         K::InvalidInput, ""},
        {"HEVC refusal",
         VulkanDecodeError::hevc_syntax(HevcSyntaxError::unsupported("tiles_enabled_flag == 1 is not supported")),
         "unsupported HEVC syntax: tiles_enabled_flag == 1 is not supported", K::InvalidInput, ""},
        {"HEVC malformed", VulkanDecodeError::hevc_syntax(H264Error::FieldOverflow),
         "parsed field value overflowed its target range", K::InvalidInput, ""},
        {"AV1 refusal", VulkanDecodeError::av1_syntax(Av1LikeError{"reduced_still_picture_header == 1"}),
         "unsupported AV1 syntax: reduced_still_picture_header == 1", K::InvalidInput, ""},
        {"AV1 malformed", VulkanDecodeError::av1_syntax(Av1LikeError{nullptr, H264Error::ExpGolombOutOfRange}),
         "exponential-Golomb value out of range", K::InvalidInput, ""},
        {"DPB", VulkanDecodeError::dpb(DpbError::no_free_slot(4)), "no free DPB slot available (capacity 4)",
         K::BackendFailure, "no free DPB slot"},
        {"AV1 DPB", VulkanDecodeError::av1_dpb(Av1DpbError::outstanding_zero_copy_handle(2)),
         "AV1 DPB slot 2 still has an outstanding Zero-Copy handle", K::BackendFailure, "AV1 DPB slot handed out"},
        {"no parameter sets", VulkanDecodeError::no_active_parameter_sets(3),
         "no active SPS/PPS for this packet (id 3)", K::InvalidInput, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.text);
        const DecodeError decoded = VulkanDecodeError::to_decode_error(c.error);
        EXPECT_EQ(decoded.kind(), c.kind);
        EXPECT_EQ(decoded.step(), c.step);
    }
    EXPECT_EQ(VulkanError::call_failed("vkCreateDevice", -7).result(), -7);
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan
