#pragma once
// The choice of GPU and queue family to decode a codec on: the first physical device in the
// instance's order that can hold a decoder, and on it the lowest family that decodes the codec.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/vulkan_api.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "decoder/vulkan/vulkan_instance.hpp"

namespace tavrinel::decoder::vulkan {

struct DecodeQueueChoice {
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
};

// What the decode family must offer besides the codec: with CPU output the decoded picture is
// copied into a buffer on the same queue, so the family must take copy commands too (transfer,
// graphics or compute; some drivers' decode families take none).
// A family with any of these takes copy and fill commands.
inline constexpr VkQueueFlags kCopyCapableQueue = VK_QUEUE_TRANSFER_BIT | VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;

enum class DecodeQueueNeeds : std::uint8_t {
    DecodeOnly = 0,
    DecodeAndCopy = 1,
};

// The queue families of a device with their video codec operations, in index order.
struct QueueFamilyVideo {
    VkQueueFlags flags = 0;
    VkVideoCodecOperationFlagsKHR video_operations = 0;
};
std::vector<QueueFamilyVideo> query_queue_families(const VulkanInstance& instance, VkPhysicalDevice device);

// Whether the device offers Vulkan 1.3 and its synchronization2 feature, which the video
// backends' barriers and submissions use.
bool offers_synchronization2(const VulkanInstance& instance, VkPhysicalDevice device);

// The physical devices in the instance's order; EnumeratePhysicalDevices when listing fails.
Result<std::vector<VkPhysicalDevice>, VulkanDecodeError> enumerate_physical_devices(const VulkanInstance& instance);

// A device qualifies only when it offers Vulkan 1.3 and synchronization2, which every submission
// and barrier of the decoder uses. EnumeratePhysicalDevices, or NoDecodeQueue when nothing qualifies.
Result<DecodeQueueChoice, VulkanDecodeError> select_decode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation,
                                                                        DecodeQueueNeeds needs);

}  // namespace tavrinel::decoder::vulkan
