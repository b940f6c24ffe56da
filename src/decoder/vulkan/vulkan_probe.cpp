#include "decoder/vulkan/vulkan_probe.hpp"

#include <algorithm>

#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/vulkan_instance.hpp"
#include "platform/utf16.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

std::optional<std::uint32_t> lowest_family(const std::vector<QueueFamilyVideo>& families, std::uint32_t operation) {
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].video_operations & operation) != 0) return i;
    }
    return std::nullopt;
}

// The name up to its NUL (or the array's end when a driver leaves none).
std::string device_name(const VkPhysicalDeviceProperties& properties) {
    const char* begin = properties.deviceName;
    const char* end = std::find(begin, begin + VK_MAX_PHYSICAL_DEVICE_NAME_SIZE, '\0');
    const std::string_view raw(begin, static_cast<std::size_t>(end - begin));
    return platform::code_points_to_utf8(platform::utf8_to_code_points(raw));
}

VulkanDecodeCapability describe(const VulkanInstance& instance, VkPhysicalDevice device) {
    VkPhysicalDeviceProperties properties{};
    instance.commands().get_physical_device_properties(device, &properties);
    const std::vector<QueueFamilyVideo> families = query_queue_families(instance, device);
    VulkanDecodeCapability capability;
    capability.device_name = device_name(properties);
    capability.device_type = static_cast<std::uint32_t>(properties.deviceType);
    capability.h264_family = lowest_family(families, VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR);
    capability.hevc_family = lowest_family(families, VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR);
    capability.av1_family = lowest_family(families, VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR);
    return capability;
}

}  // namespace

Result<std::vector<VulkanDecodeCapability>, VulkanProbeError> probe_vulkan_decode(std::string_view loader_name) {
    auto loader = VulkanLoader::load(loader_name);
    if (!loader) return Err(VulkanProbeError::loader(loader.error()));
    auto instance = VulkanInstance::create(loader.value(), kProbeApplicationName);
    if (!instance) {
        const VulkanDecodeError& error = instance.error();
        if (error.kind() == VulkanDecodeError::Kind::CreateInstance) {
            return Err(VulkanProbeError::create_instance(error.result()));
        }
        return Err(VulkanProbeError::loader(VulkanLoaderError::missing_command()));
    }
    auto devices = enumerate_physical_devices(*instance.value());
    if (!devices) return Err(VulkanProbeError::enumerate_physical_devices(devices.error().result()));
    std::vector<VulkanDecodeCapability> list;
    for (VkPhysicalDevice device : devices.value()) list.push_back(describe(*instance.value(), device));
    return list;
}

}  // namespace tavrinel::decoder::vulkan
