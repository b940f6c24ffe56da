#pragma once
// What the driver says it can do for a decode profile: the capabilities the session is sized by,
// and the picture format for DPB and decode-destination images.

#include <cstdint>

#include "core/result.hpp"
#include "decoder/vulkan/decode_profile.hpp"
#include "decoder/vulkan/vulkan_api.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "decoder/vulkan/vulkan_instance.hpp"

namespace tavrinel::decoder::vulkan {

struct DecodeCapabilities {
    VkExtent2D min_coded_extent{};
    VkExtent2D max_coded_extent{};
    VkExtent2D picture_access_granularity{};
    std::uint64_t bitstream_size_alignment = 0;
    std::uint32_t max_dpb_slots = 0;
    std::uint32_t max_active_reference_pictures = 0;
    // Passed on unchanged to the video session.
    VkExtensionProperties std_header_version{};
};

// The usage the picture images are made for: one image is both DPB slot and decode output.
inline constexpr VkImageUsageFlags kPictureUsage =
    VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR | VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR;

// Only for a device that has a decode family for the profile's codec: asking a driver without
// video makes the loader end the process. CallFailed, or DpbOutputMustCoincide when the driver
// cannot decode into the DPB slot itself.
Result<DecodeCapabilities, VulkanDecodeError> query_video_capabilities(const VulkanInstance& instance,
                                                                       VkPhysicalDevice device,
                                                                       const DecodeProfile& profile);

// The first format the driver lists for the picture usage; CallFailed, or NoImageFormat.
Result<VkFormat, VulkanDecodeError> query_video_format(const VulkanInstance& instance, VkPhysicalDevice device,
                                                       const DecodeProfile& profile);

}  // namespace tavrinel::decoder::vulkan
