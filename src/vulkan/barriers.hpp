#pragma once
// The pipeline barriers both video backends record within one queue family: an image's layers or
// a buffer's first bytes between the accesses before and after, and one vkCmdPipelineBarrier2 of
// such barriers. (Transfers between families are queue_handoff.hpp's.)

#include <cstdint>
#include <span>

#include "vulkan/video_device_commands.hpp"

namespace tavrinel::vulkan {

// The accesses on either side of a barrier: each stage mask with its access mask.
struct BarrierScope {
    VkPipelineStageFlags2 src_stage = 0;
    VkAccessFlags2 src_access = 0;
    VkPipelineStageFlags2 dst_stage = 0;
    VkAccessFlags2 dst_access = 0;
};

// Layers `first_layer` to `first_layer + layer_count - 1` of a colour image's one mip level, from
// layout `from` to `to`.
inline VkImageMemoryBarrier2 image_barrier(VkImage image, std::uint32_t first_layer, std::uint32_t layer_count,
                                           const BarrierScope& scope, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    b.srcStageMask = scope.src_stage;
    b.srcAccessMask = scope.src_access;
    b.dstStageMask = scope.dst_stage;
    b.dstAccessMask = scope.dst_access;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, first_layer, layer_count};
    return b;
}

// The first `size` bytes of a buffer (VK_WHOLE_SIZE: all of it).
inline VkBufferMemoryBarrier2 buffer_barrier(VkBuffer buffer, VkDeviceSize size, const BarrierScope& scope) {
    VkBufferMemoryBarrier2 b{};
    b.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
    b.srcStageMask = scope.src_stage;
    b.srcAccessMask = scope.src_access;
    b.dstStageMask = scope.dst_stage;
    b.dstAccessMask = scope.dst_access;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.buffer = buffer;
    b.offset = 0;
    b.size = size;
    return b;
}

// One barrier command of the buffers' and the images' barriers.
inline void record_barriers(const VideoDeviceCommands& vk, VkCommandBuffer command_buffer,
                            std::span<const VkBufferMemoryBarrier2> buffers,
                            std::span<const VkImageMemoryBarrier2> images) {
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.bufferMemoryBarrierCount = static_cast<std::uint32_t>(buffers.size());
    dependency.pBufferMemoryBarriers = buffers.empty() ? nullptr : buffers.data();
    dependency.imageMemoryBarrierCount = static_cast<std::uint32_t>(images.size());
    dependency.pImageMemoryBarriers = images.empty() ? nullptr : images.data();
    vk.cmd_pipeline_barrier2(command_buffer, &dependency);
}

}  // namespace tavrinel::vulkan
