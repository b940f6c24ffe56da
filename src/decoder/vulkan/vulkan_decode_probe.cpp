/*
 * Turns the shared core's device list into one record per GPU, with a separate queue family lookup
 * for each codec.
 */
#include "decoder/vulkan/vulkan_decode_probe.hpp"

#include "vulkan/vulkan_probe.hpp"

namespace tavrinel::decoder::vulkan {

using ::tavrinel::vulkan::list_video_devices;
using ::tavrinel::vulkan::lowest_video_family;
using ::tavrinel::vulkan::VulkanVideoDevice;

Result<std::vector<VulkanDecodeCapability>, VulkanProbeError> probe_vulkan_decode(std::string_view loader_name) {
    auto devices = list_video_devices(loader_name, kProbeApplicationName);
    // Just a failed listing is an error. If it succeeds with no devices, the result is an empty
    // list.
    if (!devices) return Err(devices.error());
    std::vector<VulkanDecodeCapability> list;
    for (const VulkanVideoDevice& device : devices.value()) {
        VulkanDecodeCapability capability;
        capability.device_name = device.device_name;
        capability.device_type = device.device_type;
        // The lookups are independent: one family that decodes several codecs appears in several
        // fields, and a device where all three find nothing is still listed.
        capability.h264_family = lowest_video_family(device.families, VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR);
        capability.hevc_family = lowest_video_family(device.families, VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR);
        capability.av1_family = lowest_video_family(device.families, VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR);
        list.push_back(std::move(capability));
    }
    return list;
}

}  // namespace tavrinel::decoder::vulkan
