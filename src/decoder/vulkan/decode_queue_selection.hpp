#pragma once
// The choice of GPU and queue family to decode a codec on: the first physical device in the
// instance's order that can hold a decoder, and on it the lowest family that decodes the codec.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "vulkan/physical_devices.hpp"

namespace tavrinel::decoder::vulkan {

struct DecodeQueueChoice {
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
};

// What the decode family must offer besides the codec: with CPU output the decoded picture is
// copied into a buffer on the same queue, so the family must take copy commands too (transfer,
// graphics or compute; some drivers' decode families take none).
enum class DecodeQueueNeeds : std::uint8_t {
    DecodeOnly = 0,
    DecodeAndCopy = 1,
};

// A device qualifies only when it offers Vulkan 1.3 and synchronization2, which every submission
// and barrier of the decoder uses. EnumeratePhysicalDevices, or NoDecodeQueue when nothing qualifies.
Result<DecodeQueueChoice, VulkanDecodeError> select_decode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation,
                                                                        DecodeQueueNeeds needs);

}  // namespace tavrinel::decoder::vulkan
