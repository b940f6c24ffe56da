#pragma once
// The capability query both video backends make of a profile: VkVideoCapabilitiesKHR, behind it
// the codec's capability structure and behind that the decode or encode one, each zeroed but for
// its sType.

#include "core/result.hpp"
#include "vulkan/vulkan_error.hpp"
#include "vulkan/vulkan_instance.hpp"

namespace tavrinel::vulkan {

// The structures one query fills, linked in place (so neither copied nor moved): `Operation` is
// the decode or encode capability structure, H264, H265 and Av1 the codecs' of that operation.
template <class Operation, class H264, class H265, class Av1>
struct CapabilityChain {
    CapabilityChain(VkStructureType operation_type, VkStructureType h264_type, VkStructureType h265_type,
                    VkStructureType av1_type) {
        operation.sType = operation_type;
        h264.sType = h264_type;
        h264.pNext = &operation;
        h265.sType = h265_type;
        h265.pNext = &operation;
        av1.sType = av1_type;
        av1.pNext = &operation;
        caps.sType = VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR;
    }
    CapabilityChain(const CapabilityChain&) = delete;
    CapabilityChain& operator=(const CapabilityChain&) = delete;

    Operation operation{};
    H264 h264{};
    H265 h265{};
    Av1 av1{};
    VkVideoCapabilitiesKHR caps{};
};

// Asks the driver for the profile's capabilities into `chain`, through the codec's structure
// `codec` (one of the chain's three). CallFailed "vkGetPhysicalDeviceVideoCapabilitiesKHR".
template <class Chain>
Status<VulkanError> query_capability_chain(const VulkanInstance& instance, VkPhysicalDevice device,
                                           const VkVideoProfileInfoKHR& profile, Chain& chain, void* codec) {
    chain.caps.pNext = codec;
    const VkResult result = instance.commands().get_physical_device_video_capabilities(device, &profile, &chain.caps);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkGetPhysicalDeviceVideoCapabilitiesKHR", result));
    return {};
}

}  // namespace tavrinel::vulkan
