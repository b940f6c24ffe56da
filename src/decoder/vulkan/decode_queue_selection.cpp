#include "decoder/vulkan/decode_queue_selection.hpp"

#include <optional>

namespace tavrinel::decoder::vulkan {
namespace {

std::optional<std::uint32_t> decode_family(const std::vector<QueueFamilyVideo>& families,
                                           VkVideoCodecOperationFlagBitsKHR operation, DecodeQueueNeeds needs) {
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].video_operations & operation) == 0) continue;
        if (needs == DecodeQueueNeeds::DecodeAndCopy && (families[i].flags & kCopyCapableQueue) == 0) continue;
        return i;
    }
    return std::nullopt;
}

}  // namespace

bool offers_synchronization2(const VulkanInstance& instance, VkPhysicalDevice device) {
    VkPhysicalDeviceProperties properties{};
    instance.commands().get_physical_device_properties(device, &properties);
    // The 1.3 feature structure may only be asked of a device that reports 1.3.
    if (properties.apiVersion < VK_API_VERSION_1_3) return false;
    VkPhysicalDeviceVulkan13Features v13{};
    v13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &v13;
    instance.commands().get_physical_device_features2(device, &features);
    return v13.synchronization2 == VK_TRUE;
}

std::vector<QueueFamilyVideo> query_queue_families(const VulkanInstance& instance, VkPhysicalDevice device) {
    const InstanceCommands& vk = instance.commands();
    std::uint32_t count = 0;
    vk.get_physical_device_queue_family_properties(device, &count, nullptr);
    if (count == 0) return {};
    std::vector<VkQueueFamilyVideoPropertiesKHR> video(count);
    std::vector<VkQueueFamilyProperties2> properties(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        video[i] = VkQueueFamilyVideoPropertiesKHR{};
        video[i].sType = VK_STRUCTURE_TYPE_QUEUE_FAMILY_VIDEO_PROPERTIES_KHR;
        properties[i] = VkQueueFamilyProperties2{};
        properties[i].sType = VK_STRUCTURE_TYPE_QUEUE_FAMILY_PROPERTIES_2;
        properties[i].pNext = &video[i];
    }
    vk.get_physical_device_queue_family_properties2(device, &count, properties.data());
    std::vector<QueueFamilyVideo> families;
    for (std::uint32_t i = 0; i < count && i < properties.size(); ++i) {
        families.push_back({properties[i].queueFamilyProperties.queueFlags, video[i].videoCodecOperations});
    }
    return families;
}

Result<std::vector<VkPhysicalDevice>, VulkanDecodeError> enumerate_physical_devices(const VulkanInstance& instance) {
    const InstanceCommands& vk = instance.commands();
    std::uint32_t count = 0;
    VkResult result = vk.enumerate_physical_devices(instance.handle(), &count, nullptr);
    if (result != VK_SUCCESS) return Err(VulkanDecodeError::enumerate_physical_devices(result));
    std::vector<VkPhysicalDevice> devices(count);
    result = vk.enumerate_physical_devices(instance.handle(), &count, devices.data());
    // A device that appeared between the two calls is left out (VK_INCOMPLETE).
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return Err(VulkanDecodeError::enumerate_physical_devices(result));
    }
    devices.resize(count);
    return devices;
}

Result<DecodeQueueChoice, VulkanDecodeError> select_decode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation,
                                                                        DecodeQueueNeeds needs) {
    auto devices = enumerate_physical_devices(instance);
    if (!devices) return Err(devices.error());
    for (VkPhysicalDevice device : devices.value()) {
        const std::optional<std::uint32_t> family = decode_family(query_queue_families(instance, device), operation, needs);
        if (family && offers_synchronization2(instance, device)) return DecodeQueueChoice{device, *family};
    }
    return Err(VulkanDecodeError::no_decode_queue());
}

}  // namespace tavrinel::decoder::vulkan
