#pragma once
// Copies on a GPU whose video queue family takes none (AMD's and Intel's video families take no
// transfer, graphics or compute work): they run on a queue of another family, and the exclusive
// pictures and buffers the two queues share change family through queue family ownership
// transfers, a release recorded on one family and the matching acquire on the other, with a
// semaphore between the two submissions.

#include <cstdint>
#include <span>

#include "core/result.hpp"
#include "vulkan/video_objects.hpp"

namespace tavrinel::vulkan {

// What the copy queue works with, made only when the copy family is not the video family.
struct CopyLane {
    VkCommandPool pool = VK_NULL_HANDLE;            // on the copy family
    VkCommandBuffer copy = VK_NULL_HANDLE;          // the copies, between an acquire and a release
    VkCommandBuffer video_after = VK_NULL_HANDLE;   // from the video family's pool: takes pictures back
    VkSemaphore to_copy = VK_NULL_HANDLE;           // the video submission before the copies
    VkSemaphore to_video = VK_NULL_HANDLE;          // the copies before the video submission after them
};

// The lane on `copy_family`: its pool and command buffer, `video_after` from `video_pool` when
// given, and the two semaphores. CallFailed with the failing call; nothing is left on failure.
Result<CopyLane, VulkanError> create_copy_lane(const VideoDeviceContext& d, std::uint32_t copy_family,
                                               VkCommandPool video_pool);

// Destroys what exists: the semaphores and the copy pool with its command buffer (`video_after`
// goes with the video family's pool). Leaves the lane empty.
void destroy_copy_lane(const VideoDeviceContext& d, CopyLane& lane);

// One half of an ownership transfer of an image's subresources from family `from` to family `to`,
// with the layout transition both halves name: the release (recorded on `from`: its accesses
// before it) or the acquire (recorded on `to`: its accesses after it).
enum class Handoff : std::uint8_t { Release, Acquire };
VkImageMemoryBarrier2 image_handoff(Handoff half, VkImage image, const VkImageSubresourceRange& range,
                                    VkImageLayout old_layout, VkImageLayout new_layout, std::uint32_t from,
                                    std::uint32_t to);
VkBufferMemoryBarrier2 buffer_handoff(Handoff half, VkBuffer buffer, VkDeviceSize size, std::uint32_t from,
                                      std::uint32_t to);

// One command buffer and the queue it runs on.
struct ChainedSubmission {
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
};

// Resets the fence, submits the steps in order, each after the one before through the semaphore
// of `links` between them (links.size() == steps.size() - 1), the fence with the last, and waits
// for the fence without limit: the last completes only after every step before it. CallFailed
// "vkResetFences", "vkQueueSubmit2" or "vkWaitForFences"; after a failed submission or wait the
// device is waited idle, so the caller may tear down what the steps used.
Status<VulkanError> submit_chain_and_wait(const VideoDeviceCommands& vk, VkDevice device,
                                          std::span<const ChainedSubmission> steps, std::span<const VkSemaphore> links,
                                          VkFence fence);

}  // namespace tavrinel::vulkan
