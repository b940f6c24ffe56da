#include "encoder/vulkan/vulkan_encode_probe.hpp"

#include "encoder/vulkan/encode_device.hpp"
#include "vulkan/vulkan_probe.hpp"

namespace tavrinel::encoder::vulkan {

using ::tavrinel::vulkan::list_video_devices;
using ::tavrinel::vulkan::lowest_video_family;

Result<std::vector<VulkanEncodeCapability>, VulkanProbeError> probe_vulkan_encode(std::string_view loader_name) {
    auto devices = list_video_devices(loader_name, kEncodeProbeApplicationName);
    if (!devices) return Err(devices.error());
    std::vector<VulkanEncodeCapability> list;
    for (const auto& device : devices.value()) {
        VulkanEncodeCapability capability;
        capability.name = device.device_name;
        capability.device_type = device.device_type;
        const auto h264 = lowest_video_family(device.families, VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR);
        const auto h265 = lowest_video_family(device.families, VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR);
        capability.h264_supported = h264.has_value();
        capability.h264_queue_family = h264.value_or(0);
        capability.h265_supported = h265.has_value();
        capability.h265_queue_family = h265.value_or(0);
        list.push_back(std::move(capability));
    }
    return list;
}

}  // namespace tavrinel::encoder::vulkan
