#pragma once
// The choice of GPU and queue family to decode a codec on: the first physical device in the
// instance's order that can hold a decoder, and on it the lowest family that decodes the codec.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "vulkan/video_device.hpp"

namespace tavrinel::decoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::VulkanInstance;

// The GPU, the decode family and the family whose queue copies decoded pictures into memory.
using DecodeQueueChoice = ::tavrinel::vulkan::VideoQueueChoice;

// What the device must offer besides the codec: with CPU output the decoded picture is copied
// into a buffer, on the decode family when it takes copy commands (transfer, graphics or compute),
// else on a family that does (AMD's and Intel's decode families take none).
enum class DecodeQueueNeeds : std::uint8_t {
    DecodeOnly = 0,
    DecodeAndCopy = 1,
};

// A device qualifies only when it offers Vulkan 1.3 and synchronization2, which every submission
// and barrier of the decoder uses, and a family for the copies when they are needed; a decode
// family that takes copies itself is preferred. EnumeratePhysicalDevices, or NoDecodeQueue when
// nothing qualifies.
Result<DecodeQueueChoice, VulkanDecodeError> select_decode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation,
                                                                        DecodeQueueNeeds needs);

}  // namespace tavrinel::decoder::vulkan
