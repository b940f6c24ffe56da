#pragma once
// The decoder's images, buffers, memory and command buffers, and its one way of submitting work:
// submit, then wait on the session fence without a time limit. Each routine answers all it made
// or an error, having destroyed what it had made before the failing step.

#include <cstdint>
#include <span>

#include "core/result.hpp"
#include "decoder/vulkan/decode_profile.hpp"
#include "decoder/vulkan/video_capabilities.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "decoder/vulkan/vulkan_device.hpp"
#include "vulkan/video_objects.hpp"
#include "vulkan/vulkan_api.hpp"

namespace tavrinel::decoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::MemoryNeed;
using ::tavrinel::vulkan::VideoDeviceContext;
using ::tavrinel::vulkan::ImageWithMemory;
using ::tavrinel::vulkan::BufferWithMemory;
using ::tavrinel::vulkan::kBufferMemoryFlags;

// The device's objects as the shared makers take them.
inline VideoDeviceContext context_of(const VulkanDevice& device) {
    return {device.commands(), device.handle(), device.memory_properties()};
}

// The DPB image: a 2D array of `layers` layers of the picture format for the profile, in
// device-local memory, with a view over all layers.
Result<ImageWithMemory, VulkanDecodeError> create_image_with_memory(const VulkanDevice& device,
                                                                    const DecodeProfile& profile,
                                                                    const PictureFormat& format, std::uint32_t width,
                                                                    std::uint32_t height, std::uint32_t layers);

// A buffer in host-visible, host-coherent memory, or as `need` asks (kReadBackMemory for the one
// the host reads pictures from). A buffer the video session reads (`usage` with a video decode
// bit) names the profile it serves; others pass none.
Result<BufferWithMemory, VulkanDecodeError> create_buffer_with_memory(const VulkanDevice& device, VkDeviceSize size,
                                                                      VkBufferUsageFlags usage,
                                                                      const DecodeProfile* video_profile,
                                                                      const MemoryNeed& need = kBufferMemoryFlags);

// One primary command buffer from the pool.
Result<VkCommandBuffer, VulkanDecodeError> allocate_command_buffer(const VulkanDevice& device, VkCommandPool pool);

// Resets the command buffer and begins it for one submission.
Status<VulkanDecodeError> begin_one_time(const DeviceCommands& vk, VkCommandBuffer command_buffer);

// Submits a recorded command buffer on the decode queue and waits for it on `fence`. Whatever the
// answer, nothing it submitted is still in flight when it returns.
Status<VulkanDecodeError> submit_and_wait(const VulkanDevice& device, VkFence fence, VkCommandBuffer command_buffer);

// Moves every layer of the new DPB image from undefined to the DPB layout, where the layers rest
// between submissions, and waits for it.
Status<VulkanDecodeError> submit_initial_transition(const VulkanDevice& device, VkImage image, std::uint32_t layers,
                                                    VkCommandBuffer command_buffer, VkFence fence);

// Copies `bytes` to the start of host-visible memory; nothing at all for no bytes.
Status<VulkanDecodeError> upload_to_memory(const VulkanDevice& device, VkDeviceMemory memory,
                                           std::span<const std::uint8_t> bytes);

}  // namespace tavrinel::decoder::vulkan
