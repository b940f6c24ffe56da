/*
 * Makes the objects for work that crosses between two queue families, builds the barriers that
 * move ownership, and runs the resulting command buffers as one chain. A lane's two semaphores fit
 * the `links` of submit_chain_and_wait when the chain is video, copy, video: `to_copy` first, then
 * `to_video`. The barrier functions just fill structures; recording them is the caller's part, and
 * a release takes effect as a transfer only together with its matching acquire.
 */
#include "vulkan/queue_handoff.hpp"

#include <vector>

namespace tavrinel::vulkan {
namespace {

constexpr std::uint64_t kNoTimeout = ~0ull;
// The generic read and write bits cover every kind of memory access, so a barrier need not know
// which commands touched the resource.
constexpr VkAccessFlags2 kMemoryReadWrite = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;

VkResult create_semaphore(const VideoDeviceContext& d, VkSemaphore& out) {
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    return d.vk.create_semaphore(d.device, &info, nullptr, &out);
}

// The stages and accesses of a half: the release orders what came before it on its family, the
// acquire what comes after it on the other (the other side of each is left empty, as the
// transfer's semaphore orders it).
template <class Barrier>
void scope_half(Barrier& b, Handoff half, std::uint32_t from, std::uint32_t to) {
    if (half == Handoff::Release) {
        b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.srcAccessMask = kMemoryReadWrite;
    } else {
        b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.dstAccessMask = kMemoryReadWrite;
    }
    // Both halves carry the same pair of families; `half` selects just the scope filled above.
    // Moving from family 1 to family 0 is from = 1, to = 0 in the release and in the acquire
    // alike.
    b.srcQueueFamilyIndex = from;
    b.dstQueueFamilyIndex = to;
}

}  // namespace

Result<CopyLane, VulkanError> create_copy_lane(const VideoDeviceContext& d, std::uint32_t copy_family,
                                               VkCommandPool video_pool) {
    CopyLane lane;
    // Usable at any point after the pool exists: lane members start out null and destroy_copy_lane
    // skips null ones, so a half-built lane is cleaned up correctly.
    const auto fail = [&](VulkanError error) -> Result<CopyLane, VulkanError> {
        destroy_copy_lane(d, lane);
        return Err(std::move(error));
    };
    auto pool = create_command_pool<VulkanError>(d, copy_family);
    if (!pool) return Err(pool.error());
    lane.pool = pool.value();
    auto copy = allocate_primary_command_buffer<VulkanError>(d, lane.pool);
    if (!copy) return fail(copy.error());
    lane.copy = copy.value();
    // Without a video pool `video_after` stays null, and the caller must not submit it.
    if (video_pool != VK_NULL_HANDLE) {
        auto after = allocate_primary_command_buffer<VulkanError>(d, video_pool);
        if (!after) return fail(after.error());
        lane.video_after = after.value();
    }
    // Each semaphore is stored in the lane as soon as it is made, so if `to_video` fails,
    // `to_copy` is still destroyed by `fail`. The failed handle is nulled first because its value
    // cannot be relied on.
    for (VkSemaphore* semaphore : {&lane.to_copy, &lane.to_video}) {
        const VkResult result = create_semaphore(d, *semaphore);
        if (result != VK_SUCCESS) {
            *semaphore = VK_NULL_HANDLE;
            return fail(VulkanError::call_failed("vkCreateSemaphore", result));
        }
    }
    return lane;
}

void destroy_copy_lane(const VideoDeviceContext& d, CopyLane& lane) {
    if (lane.to_video != VK_NULL_HANDLE) d.vk.destroy_semaphore(d.device, lane.to_video, nullptr);
    if (lane.to_copy != VK_NULL_HANDLE) d.vk.destroy_semaphore(d.device, lane.to_copy, nullptr);
    // Destroying the pool also frees `copy`, which therefore needs no call of its own. The GPU
    // must have finished with the semaphores and the command buffer by now.
    if (lane.pool != VK_NULL_HANDLE) d.vk.destroy_command_pool(d.device, lane.pool, nullptr);
    // Clearing the handles turns a second call on the same lane into a no-op.
    lane = CopyLane{};
}

// Call it twice with the same image, range, layouts and families, changing just `half`: Vulkan
// requires the two barriers to match, and performs the layout transition once for the pair.
VkImageMemoryBarrier2 image_handoff(Handoff half, VkImage image, const VkImageSubresourceRange& range,
                                    VkImageLayout old_layout, VkImageLayout new_layout, std::uint32_t from,
                                    std::uint32_t to) {
    VkImageMemoryBarrier2 b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    scope_half(b, half, from, to);
    b.oldLayout = old_layout;
    b.newLayout = new_layout;
    b.image = image;
    b.subresourceRange = range;
    return b;
}

VkBufferMemoryBarrier2 buffer_handoff(Handoff half, VkBuffer buffer, VkDeviceSize size, std::uint32_t from,
                                      std::uint32_t to) {
    VkBufferMemoryBarrier2 b{};
    b.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
    scope_half(b, half, from, to);
    b.buffer = buffer;
    b.offset = 0;
    b.size = size;
    return b;
}

// Needs at least one step, since the fence is signalled by the last submission and the wait has no
// limit. With three steps, step 0 signals links[0], step 1 waits for links[0] and signals
// links[1], and step 2 waits for links[1] and signals the fence.
Status<VulkanError> submit_chain_and_wait(const VideoDeviceCommands& vk, VkDevice device,
                                          std::span<const ChainedSubmission> steps, std::span<const VkSemaphore> links,
                                          VkFence fence) {
    // A fence left signalled from an earlier use would let the wait below return at once. It must
    // not belong to a submission still pending.
    VkResult result = vk.reset_fences(device, 1, &fence);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkResetFences", result));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        VkCommandBufferSubmitInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        buffer.commandBuffer = steps[i].command_buffer;
        VkSemaphoreSubmitInfo wait{};
        VkSemaphoreSubmitInfo signal{};
        // These structures live for one iteration, which is enough because vkQueueSubmit2 reads
        // them before it returns.
        VkSubmitInfo2 submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &buffer;
        if (i > 0) {
            wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
            wait.semaphore = links[i - 1];
            // Waiting at all stages holds back the whole command buffer, whatever kind of work it
            // contains.
            wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            submit.waitSemaphoreInfoCount = 1;
            submit.pWaitSemaphoreInfos = &wait;
        }
        const bool last = i + 1 == steps.size();
        if (!last) {
            signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
            signal.semaphore = links[i];
            signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            submit.signalSemaphoreInfoCount = 1;
            submit.pSignalSemaphoreInfos = &signal;
        }
        result = vk.queue_submit2(steps[i].queue, 1, &submit, last ? fence : VK_NULL_HANDLE);
        if (result != VK_SUCCESS) {
            // What the queues already hold must end before the caller may tear anything down.
            (void)vk.device_wait_idle(device);
            return Err(VulkanError::call_failed("vkQueueSubmit2", result));
        }
    }
    result = vk.wait_for_fences(device, 1, &fence, VK_TRUE, kNoTimeout);
    if (result < 0) {
        (void)vk.device_wait_idle(device);
        return Err(VulkanError::call_failed("vkWaitForFences", result));
    }
    return {};
}

}  // namespace tavrinel::vulkan
