#pragma once
// The GPUs of an instance and what the video backends ask of each before choosing one: its queue
// families with their video operations, and Vulkan 1.3 with synchronization2.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "vulkan/vulkan_api.hpp"
#include "vulkan/vulkan_error.hpp"
#include "vulkan/vulkan_instance.hpp"

namespace tavrinel::vulkan {

// A family with any of these takes copy and fill commands.
inline constexpr VkQueueFlags kCopyCapableQueue = VK_QUEUE_TRANSFER_BIT | VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;

// The queue families of a device with their video codec operations, in index order.
struct QueueFamilyVideo {
    VkQueueFlags flags = 0;
    VkVideoCodecOperationFlagsKHR video_operations = 0;
};
std::vector<QueueFamilyVideo> query_queue_families(const VulkanInstance& instance, VkPhysicalDevice device);

// The family that does a video family's copies: the video family itself when it takes them, else
// the lowest family that does (AMD's and Intel's video families take none); none without one.
std::optional<std::uint32_t> copy_family_for(const std::vector<QueueFamilyVideo>& families, std::uint32_t video_family);

// Whether the device offers Vulkan 1.3 and its synchronization2 feature, which the video
// backends' barriers and submissions use.
bool offers_synchronization2(const VulkanInstance& instance, VkPhysicalDevice device);

// Of the extensions `wanted`, in their order, those the device offers and, offered or not, those
// `required` names (a device without one of them then fails vkCreateDevice): a codec's extension a
// GPU lacks must not stop the others.
std::vector<const char*> offered_extensions(const VulkanInstance& instance, VkPhysicalDevice device,
                                            std::span<const char* const> wanted,
                                            std::span<const char* const> required);

// The physical devices in the instance's order; EnumeratePhysicalDevices when listing fails.
Result<std::vector<VkPhysicalDevice>, VulkanError> enumerate_physical_devices(const VulkanInstance& instance);

}  // namespace tavrinel::vulkan
