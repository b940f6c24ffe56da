/*
 * Asks the driver what it supports for one decode profile. Both functions build the profile's
 * structure chain in a local variable and pass the driver a pointer to it, so the chain has to
 * stay alive until the last call returns. One reduces the driver's capability structures to the
 * values kept in DecodeCapabilities; the other takes the first usable picture format from the list
 * the driver returns. Neither keeps state between calls, so their order does not matter.
 */
#include "decoder/vulkan/video_capabilities.hpp"

#include <algorithm>
#include <variant>
#include <vector>

#include "vulkan/capability_chain.hpp"

namespace tavrinel::decoder::vulkan {

using ::tavrinel::vulkan::CapabilityChain;
using ::tavrinel::vulkan::query_capability_chain;

Result<DecodeCapabilities, VulkanDecodeError> query_video_capabilities(const VulkanInstance& instance,
                                                                       VkPhysicalDevice device,
                                                                       const DecodeProfile& profile) {
    VideoProfileChain chain;
    profile.build(chain);

    CapabilityChain<VkVideoDecodeCapabilitiesKHR, VkVideoDecodeH264CapabilitiesKHR, VkVideoDecodeH265CapabilitiesKHR,
                    VkVideoDecodeAV1CapabilitiesKHR>
        chain_caps(VK_STRUCTURE_TYPE_VIDEO_DECODE_CAPABILITIES_KHR, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_CAPABILITIES_KHR,
                   VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_CAPABILITIES_KHR, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_CAPABILITIES_KHR);
    // Just one of the three codec structures is handed over, because it has to match the codec of
    // the profile being asked about. Whatever is neither H.264 nor HEVC takes the AV1 one.
    void* codec = nullptr;
    switch (profile.codec()) {
        case Codec::H264: codec = &chain_caps.h264; break;
        case Codec::Hevc: codec = &chain_caps.h265; break;
        default: codec = &chain_caps.av1; break;
    }
    if (auto queried = query_capability_chain(instance, device, chain.info, chain_caps, codec); !queried) {
        return Err(queried.error());
    }
    const VkVideoDecodeCapabilitiesKHR& decode = chain_caps.operation;
    const VkVideoCapabilitiesKHR& caps = chain_caps.caps;
    // One image serves as both DPB slot and decode output, so a driver that cannot do this is
    // refused before any value is kept.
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
    // The format query takes a list of profiles rather than a single one, so the profile is
    // wrapped in a list of one.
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
    // The first call passes no array and just yields the count. Its result is dropped because the
    // second call's result decides. With a count of zero the loop below finds nothing and the
    // answer is NoImageFormat.
    std::uint32_t count = 0;
    (void)get(device, &info, &count, nullptr);
    // Vulkan requires sType to be set in each element before the driver fills it, so the vector is
    // made from copies of this one.
    VkVideoFormatPropertiesKHR blank{};
    blank.sType = VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR;
    std::vector<VkVideoFormatPropertiesKHR> formats(count, blank);
    const VkResult result = get(device, &info, &count, formats.data());
    // VK_INCOMPLETE means the driver had more entries than the array could take. Those it wrote
    // are valid, so the search goes on with them.
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return Err(VulkanError::call_failed("vkGetPhysicalDeviceVideoFormatPropertiesKHR", result));
    }
    // The second call may write fewer entries than were counted: with 3 counted and 2 written, the
    // blank third is dropped.
    formats.resize(std::min<std::size_t>(count, formats.size()));
    for (const VkVideoFormatPropertiesKHR& entry : formats) {
        if (entry.format != VK_FORMAT_G8_B8R8_2PLANE_420_UNORM || entry.imageType != VK_IMAGE_TYPE_2D) continue;
        // All the usage bits must be there, not just one: an entry that can be decoded into but
        // not copied from is skipped.
        if ((entry.imageUsageFlags & kPictureUsage) != kPictureUsage) continue;
        return PictureFormat{entry.format, entry.imageCreateFlags, entry.imageTiling, entry.imageUsageFlags};
    }
    return Err(VulkanDecodeError::no_image_format(kPictureUsage));
}

}  // namespace tavrinel::decoder::vulkan
