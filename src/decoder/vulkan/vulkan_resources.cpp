#include "decoder/vulkan/vulkan_resources.hpp"

#include <cstring>
#include <vector>

namespace tavrinel::decoder::vulkan {

using ::tavrinel::vulkan::create_picture_image;
using ::tavrinel::vulkan::create_host_buffer;
using ::tavrinel::vulkan::begin_one_time_commands;
using ::tavrinel::vulkan::allocate_primary_command_buffer;
using ::tavrinel::vulkan::PictureImageInfo;
using ::tavrinel::vulkan::kPictureCreateFlags;

namespace {

// Every wait of the decoder is unbounded: each submission finishes or the device is lost.
constexpr std::uint64_t kNoTimeout = 0xFFFFFFFFFFFFFFFFull;

VkVideoProfileListInfoKHR profile_list(const VideoProfileChain& chain) {
    VkVideoProfileListInfoKHR list{};
    list.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR;
    list.profileCount = 1;
    list.pProfiles = &chain.info;
    return list;
}

}  // namespace

Status<VulkanDecodeError> begin_one_time(const DeviceCommands& vk, VkCommandBuffer command_buffer) {
    if (auto begun = begin_one_time_commands(vk, command_buffer); !begun) return Err(begun.error());
    return {};
}

Result<ImageWithMemory, VulkanDecodeError> create_image_with_memory(const VulkanDevice& device,
                                                                    const DecodeProfile& profile,
                                                                    const PictureFormat& format, std::uint32_t width,
                                                                    std::uint32_t height, std::uint32_t layers) {
    VideoProfileChain chain;
    profile.build(chain);
    const VkVideoProfileListInfoKHR list = profile_list(chain);
    PictureImageInfo info;
    info.profiles = &list;
    info.format = format.format;
    info.flags = kPictureCreateFlags & format.create_flags;
    info.tiling = format.tiling;
    info.usage = kPictureUsage;
    info.width = width;
    info.height = height;
    info.layers = layers;
    info.view_type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    return create_picture_image<VulkanDecodeError>(context_of(device), info);
}

Result<BufferWithMemory, VulkanDecodeError> create_buffer_with_memory(const VulkanDevice& device, VkDeviceSize size,
                                                                      VkBufferUsageFlags usage,
                                                                      const DecodeProfile* video_profile,
                                                                      const MemoryNeed& need) {
    VideoProfileChain chain;
    VkVideoProfileListInfoKHR list{};
    if (video_profile != nullptr) {
        video_profile->build(chain);
        list = profile_list(chain);
    }
    return create_host_buffer<VulkanDecodeError>(context_of(device), size, usage,
                                                 video_profile != nullptr ? &list : nullptr, need);
}

Result<VkCommandBuffer, VulkanDecodeError> allocate_command_buffer(const VulkanDevice& device, VkCommandPool pool) {
    return allocate_primary_command_buffer<VulkanDecodeError>(context_of(device), pool);
}

Status<VulkanDecodeError> submit_and_wait(const VulkanDevice& device, VkFence fence, VkCommandBuffer command_buffer) {
    const DeviceCommands& vk = device.commands();
    VkResult result = vk.reset_fences(device.handle(), 1, &fence);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkResetFences", result));
    VkCommandBufferSubmitInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    buffer.commandBuffer = command_buffer;
    buffer.deviceMask = 0;
    VkSubmitInfo2 submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &buffer;
    result = vk.queue_submit2(device.queue(), 1, &submit, fence);
    if (result != VK_SUCCESS) {
        // A failed submission leaves nothing running, but the work the queue already holds must
        // end before the caller may tear the session down; waiting for the device settles both.
        (void)vk.device_wait_idle(device.handle());
        return Err(VulkanError::call_failed("vkQueueSubmit2", result));
    }
    // A non-negative answer (VK_TIMEOUT cannot come without a limit) is completion.
    result = vk.wait_for_fences(device.handle(), 1, &fence, VK_TRUE, kNoTimeout);
    if (result < 0) {
        // The submission may still be running: the caller destroys what it uses only once the
        // device has nothing in flight (a lost device answers at once).
        (void)vk.device_wait_idle(device.handle());
        return Err(VulkanError::call_failed("vkWaitForFences", result));
    }
    return {};
}

Status<VulkanDecodeError> submit_initial_transition(const VulkanDevice& device, VkImage image, std::uint32_t layers,
                                                    VkCommandBuffer command_buffer, VkFence fence) {
    const DeviceCommands& vk = device.commands();
    if (auto begun = begin_one_time(vk, command_buffer); !begun) return begun;
    std::vector<VkImageMemoryBarrier2> barriers(layers);
    for (std::uint32_t layer = 0; layer < layers; ++layer) {
        VkImageMemoryBarrier2& b = barriers[layer];
        b = VkImageMemoryBarrier2{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
        b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.srcAccessMask = VK_ACCESS_2_NONE;
        b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        b.newLayout = VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR;
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, layer, 1};
    }
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = layers;
    dependency.pImageMemoryBarriers = barriers.data();
    vk.cmd_pipeline_barrier2(command_buffer, &dependency);
    const VkResult result = vk.end_command_buffer(command_buffer);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkEndCommandBuffer", result));
    return submit_and_wait(device, fence, command_buffer);
}

Status<VulkanDecodeError> upload_to_memory(const VulkanDevice& device, VkDeviceMemory memory,
                                           std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    const DeviceCommands& vk = device.commands();
    void* mapped = nullptr;
    const VkResult result = vk.map_memory(device.handle(), memory, 0, bytes.size(), 0, &mapped);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkMapMemory", result));
    std::memcpy(mapped, bytes.data(), bytes.size());
    vk.unmap_memory(device.handle(), memory);
    return {};
}

}  // namespace tavrinel::decoder::vulkan
