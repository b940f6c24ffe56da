/*
 * Answers, through the instance's command table and without state of its own, what the choice of a
 * GPU depends on. Lists are read in two calls, one with a null array for the count and one for the
 * data, and the result is cut to the count the second call wrote. Queue families keep the driver's
 * order, so a position in the list is the family index that copy_family_for returns and that
 * device creation later takes.
 */
#include "vulkan/physical_devices.hpp"

#include <algorithm>
#include <cstring>

namespace tavrinel::vulkan {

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
    // v13 starts zeroed, so the feature counts as absent unless the driver wrote VK_TRUE into it
    // through the pNext chain.
    return v13.synchronization2 == VK_TRUE;
}

std::vector<QueueFamilyVideo> query_queue_families(const VulkanInstance& instance, VkPhysicalDevice device) {
    const InstanceCommands& vk = instance.commands();
    std::uint32_t count = 0;
    vk.get_physical_device_queue_family_properties(device, &count, nullptr);
    if (count == 0) return {};
    std::vector<VkQueueFamilyVideoPropertiesKHR> video(count);
    std::vector<VkQueueFamilyProperties2> properties(count);
    // Each entry needs its sType and a link to its own video structure before the call. `video`
    // has its full size already and does not grow, so the linked addresses stay valid.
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

// With families {graphics, decode only} and video_family 1, family 1 fails the mask and the scan
// answers 0. An index past the end skips the first test and goes straight to the scan.
std::optional<std::uint32_t> copy_family_for(const std::vector<QueueFamilyVideo>& families, std::uint32_t video_family) {
    if (video_family < families.size() && (families[video_family].flags & kCopyCapableQueue) != 0) return video_family;
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].flags & kCopyCapableQueue) != 0) return i;
    }
    return std::nullopt;
}

std::vector<const char*> offered_extensions(const VulkanInstance& instance, VkPhysicalDevice device,
                                            std::span<const char* const> wanted,
                                            std::span<const char* const> required) {
    const InstanceCommands& vk = instance.commands();
    std::uint32_t count = 0;
    std::vector<VkExtensionProperties> offered;
    // If the count cannot be read, `offered` stays empty and just the names in `required` pass the
    // filter below.
    if (vk.enumerate_device_extension_properties(device, nullptr, &count, nullptr) == VK_SUCCESS) {
        offered.resize(count);
        // A short list (VK_INCOMPLETE) still names what it holds.
        if (vk.enumerate_device_extension_properties(device, nullptr, &count, offered.data()) < 0) count = 0;
        // Taking the smaller of the two sizes drops unfilled entries and keeps the resize from
        // adding blank ones.
        offered.resize(std::min<std::size_t>(count, offered.size()));
    }
    const auto named = [](std::span<const char* const> list, const char* name) {
        return std::any_of(list.begin(), list.end(), [&](const char* n) { return std::strcmp(n, name) == 0; });
    };
    std::vector<const char*> enabled;
    for (const char* name : wanted) {
        const bool is_offered = std::any_of(offered.begin(), offered.end(), [&](const VkExtensionProperties& p) {
            return std::strncmp(p.extensionName, name, VK_MAX_EXTENSION_NAME_SIZE) == 0;
        });
        // The pointers pushed are the caller's own from `wanted`, not ones into the local
        // `offered`, so they outlive this call as long as the caller's strings do. A name that is
        // in `required` but not in `wanted` is not added.
        if (is_offered || named(required, name)) enabled.push_back(name);
    }
    return enabled;
}

Result<std::vector<VkPhysicalDevice>, VulkanError> enumerate_physical_devices(const VulkanInstance& instance) {
    const InstanceCommands& vk = instance.commands();
    std::uint32_t count = 0;
    VkResult result = vk.enumerate_physical_devices(instance.handle(), &count, nullptr);
    if (result != VK_SUCCESS) return Err(VulkanError::enumerate_physical_devices(result));
    std::vector<VkPhysicalDevice> devices(count);
    result = vk.enumerate_physical_devices(instance.handle(), &count, devices.data());
    // A device that appeared between the two calls is left out (VK_INCOMPLETE).
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return Err(VulkanError::enumerate_physical_devices(result));
    }
    // The second call may have written fewer handles than the first announced; the null tail is
    // cut off.
    devices.resize(count);
    return devices;
}

}  // namespace tavrinel::vulkan
