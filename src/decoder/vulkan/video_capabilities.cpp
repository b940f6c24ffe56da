#include "decoder/vulkan/video_capabilities.hpp"

#include <algorithm>
#include <variant>
#include <vector>

namespace tavrinel::decoder::vulkan {

Result<DecodeCapabilities, VulkanDecodeError> query_video_capabilities(const VulkanInstance& instance,
                                                                       VkPhysicalDevice device,
                                                                       const DecodeProfile& profile) {
    VideoProfileChain chain;
    profile.build(chain);

    VkVideoDecodeCapabilitiesKHR decode{};
    decode.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_CAPABILITIES_KHR;
    VkVideoDecodeH264CapabilitiesKHR h264{};
    h264.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_CAPABILITIES_KHR;
    h264.pNext = &decode;
    VkVideoDecodeH265CapabilitiesKHR hevc{};
    hevc.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_CAPABILITIES_KHR;
    hevc.pNext = &decode;
    VkVideoDecodeAV1CapabilitiesKHR av1{};
    av1.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_CAPABILITIES_KHR;
    av1.pNext = &decode;
    VkVideoCapabilitiesKHR caps{};
    caps.sType = VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR;
    switch (profile.codec()) {
        case Codec::H264: caps.pNext = &h264; break;
        case Codec::Hevc: caps.pNext = &hevc; break;
        default: caps.pNext = &av1; break;
    }

    const VkResult result = instance.commands().get_physical_device_video_capabilities(device, &chain.info, &caps);
    if (result != VK_SUCCESS) {
        return Err(VulkanError::call_failed("vkGetPhysicalDeviceVideoCapabilitiesKHR", result));
    }
    if ((decode.flags & VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_COINCIDE_BIT_KHR) == 0) {
        return Err(VulkanDecodeError::dpb_output_must_coincide());
    }
    DecodeCapabilities kept;
    kept.min_coded_extent = caps.minCodedExtent;
    kept.max_coded_extent = caps.maxCodedExtent;
    kept.picture_access_granularity = caps.pictureAccessGranularity;
    kept.bitstream_size_alignment = caps.minBitstreamBufferSizeAlignment;
    kept.max_dpb_slots = caps.maxDpbSlots;
    kept.max_active_reference_pictures = caps.maxActiveReferencePictures;
    kept.std_header_version = caps.stdHeaderVersion;
    return kept;
}

Result<PictureFormat, VulkanDecodeError> query_video_format(const VulkanInstance& instance, VkPhysicalDevice device,
                                                            const DecodeProfile& profile) {
    VideoProfileChain chain;
    profile.build(chain);
    VkVideoProfileListInfoKHR list{};
    list.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR;
    list.profileCount = 1;
    list.pProfiles = &chain.info;
    VkPhysicalDeviceVideoFormatInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_FORMAT_INFO_KHR;
    info.pNext = &list;
    info.imageUsage = kPictureUsage;

    const PFN_vkGetPhysicalDeviceVideoFormatPropertiesKHR get =
        instance.commands().get_physical_device_video_format_properties;
    std::uint32_t count = 0;
    (void)get(device, &info, &count, nullptr);
    VkVideoFormatPropertiesKHR blank{};
    blank.sType = VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR;
    std::vector<VkVideoFormatPropertiesKHR> formats(count, blank);
    const VkResult result = get(device, &info, &count, formats.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return Err(VulkanError::call_failed("vkGetPhysicalDeviceVideoFormatPropertiesKHR", result));
    }
    formats.resize(std::min<std::size_t>(count, formats.size()));
    for (const VkVideoFormatPropertiesKHR& entry : formats) {
        if (entry.format != VK_FORMAT_G8_B8R8_2PLANE_420_UNORM || entry.imageType != VK_IMAGE_TYPE_2D) continue;
        if ((entry.imageUsageFlags & kPictureUsage) != kPictureUsage) continue;
        return PictureFormat{entry.format, entry.imageCreateFlags, entry.imageTiling, entry.imageUsageFlags};
    }
    return Err(VulkanDecodeError::no_image_format(kPictureUsage));
}

}  // namespace tavrinel::decoder::vulkan
