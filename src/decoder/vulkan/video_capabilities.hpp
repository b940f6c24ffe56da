#pragma once
// What the driver says it can do for a decode profile: the capabilities the session is sized by,
// and the picture format for DPB and decode-destination images.

#include <cstdint>

#include "core/result.hpp"
#include "decoder/vulkan/decode_profile.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "vulkan/vulkan_api.hpp"
#include "vulkan/vulkan_instance.hpp"

namespace tavrinel::decoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::VulkanInstance;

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

// The usage the picture image is made for: one image is both DPB slot and decode output, and the
// source of the copy back into memory.
inline constexpr VkImageUsageFlags kPictureUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                                   VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR |
                                                   VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR;

// The picture format and what the driver reported for it: the image is made with these create
// flags (of those the decoder wants), this tiling, and a usage within this one.
struct PictureFormat {
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageCreateFlags create_flags = 0;
    VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL;
    VkImageUsageFlags usage = 0;
};

// Only for a device that has a decode family for the profile's codec: asking a driver without
// video makes the loader end the process. CallFailed, or DpbOutputMustCoincide when the driver
// cannot decode into the DPB slot itself.
Result<DecodeCapabilities, VulkanDecodeError> query_video_capabilities(const VulkanInstance& instance,
                                                                       VkPhysicalDevice device,
                                                                       const DecodeProfile& profile);

// The first entry the driver lists for the picture usage that is a two-plane 4:2:0 8-bit 2D
// format (the layout the copy back into memory writes as NV12); CallFailed, or NoImageFormat.
Result<PictureFormat, VulkanDecodeError> query_video_format(const VulkanInstance& instance, VkPhysicalDevice device,
                                                            const DecodeProfile& profile);

}  // namespace tavrinel::decoder::vulkan
