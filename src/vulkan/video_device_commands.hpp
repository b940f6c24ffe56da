/*
 * Keeps the device-level function pointers in one plain table and fills it through a lookup object
 * the caller supplies. Each pointer starts null, and load_video_device_commands pairs every member
 * with its command's name, one load call apiece. The lookup is taken by reference, so a caller can
 * go on using the same object for further commands, and what it recorded as missing then covers
 * both sets. The helpers in video_objects.hpp call through the pointers without a null test, so
 * the table has to be filled and checked before it reaches them.
 */
#pragma once
// The device commands the Vulkan Video decoder and encoder both call, and their look-up: video
// sessions and parameters, memory, pictures and buffers, command buffers, coding scopes, fences,
// semaphores and the queue. Each backend's table extends this one with its own commands.

#include "vulkan/command_lookup.hpp"
#include "vulkan/vulkan_api.hpp"

namespace tavrinel::vulkan {

// A member added here needs its own load call below, or it stays null and the first call through
// it crashes.
struct VideoDeviceCommands {
    PFN_vkDestroyDevice destroy_device = nullptr;
    PFN_vkGetDeviceQueue get_device_queue = nullptr;
    PFN_vkCreateVideoSessionKHR create_video_session = nullptr;
    // Destroying a session does not free the memory bound to it; those allocations stay with
    // whoever holds the list that bind_video_session_memory filled.
    PFN_vkDestroyVideoSessionKHR destroy_video_session = nullptr;
    // Called twice for a session: with a null array to learn the count, then with an array of that
    // many entries.
    PFN_vkGetVideoSessionMemoryRequirementsKHR get_video_session_memory_requirements = nullptr;
    PFN_vkBindVideoSessionMemoryKHR bind_video_session_memory = nullptr;
    PFN_vkCreateVideoSessionParametersKHR create_video_session_parameters = nullptr;
    PFN_vkDestroyVideoSessionParametersKHR destroy_video_session_parameters = nullptr;
    PFN_vkAllocateMemory allocate_memory = nullptr;
    PFN_vkFreeMemory free_memory = nullptr;
    PFN_vkMapMemory map_memory = nullptr;
    PFN_vkUnmapMemory unmap_memory = nullptr;
    // Needed before the host reads device writes through memory that is not host-coherent; for
    // coherent memory it can be left out. BufferWithMemory::memory_flags tells which was obtained.
    PFN_vkInvalidateMappedMemoryRanges invalidate_mapped_memory_ranges = nullptr;
    PFN_vkCreateImage create_image = nullptr;
    PFN_vkDestroyImage destroy_image = nullptr;
    PFN_vkGetImageMemoryRequirements get_image_memory_requirements = nullptr;
    PFN_vkBindImageMemory bind_image_memory = nullptr;
    PFN_vkCreateImageView create_image_view = nullptr;
    PFN_vkDestroyImageView destroy_image_view = nullptr;
    PFN_vkCreateBuffer create_buffer = nullptr;
    PFN_vkDestroyBuffer destroy_buffer = nullptr;
    PFN_vkGetBufferMemoryRequirements get_buffer_memory_requirements = nullptr;
    PFN_vkBindBufferMemory bind_buffer_memory = nullptr;
    PFN_vkCreateCommandPool create_command_pool = nullptr;
    PFN_vkDestroyCommandPool destroy_command_pool = nullptr;
    PFN_vkAllocateCommandBuffers allocate_command_buffers = nullptr;
    // Resetting one buffer by itself is allowed only because create_command_pool sets the reset
    // flag on the pool.
    PFN_vkResetCommandBuffer reset_command_buffer = nullptr;
    PFN_vkBeginCommandBuffer begin_command_buffer = nullptr;
    PFN_vkEndCommandBuffer end_command_buffer = nullptr;
    PFN_vkCmdPipelineBarrier2 cmd_pipeline_barrier2 = nullptr;
    PFN_vkCmdBeginVideoCodingKHR cmd_begin_video_coding = nullptr;
    // Valid only between the begin and end of a coding scope. A new video session must be reset
    // through it before its first coding operation.
    PFN_vkCmdControlVideoCodingKHR cmd_control_video_coding = nullptr;
    PFN_vkCmdEndVideoCodingKHR cmd_end_video_coding = nullptr;
    PFN_vkCreateFence create_fence = nullptr;
    PFN_vkDestroyFence destroy_fence = nullptr;
    // A signalled fence stays signalled until reset, and a submission needs an unsignalled one, so
    // this comes between a finished wait and the next submit.
    PFN_vkResetFences reset_fences = nullptr;
    PFN_vkWaitForFences wait_for_fences = nullptr;
    PFN_vkQueueSubmit2 queue_submit2 = nullptr;
    PFN_vkCreateSemaphore create_semaphore = nullptr;
    PFN_vkDestroySemaphore destroy_semaphore = nullptr;
    // Blocks until all queues of the device are idle, after which objects used by earlier
    // submissions may be destroyed.
    PFN_vkDeviceWaitIdle device_wait_idle = nullptr;
};

// Looks the shared commands up; the lookup keeps the first one the device lacks.
template <class Lookup>
void load_video_device_commands(Lookup& load, VideoDeviceCommands& c) {
    load(c.destroy_device, "vkDestroyDevice");
    load(c.get_device_queue, "vkGetDeviceQueue");
    // Names ending in KHR resolve on a device only if it was created with the extension that
    // defines them.
    load(c.create_video_session, "vkCreateVideoSessionKHR");
    load(c.destroy_video_session, "vkDestroyVideoSessionKHR");
    load(c.get_video_session_memory_requirements, "vkGetVideoSessionMemoryRequirementsKHR");
    load(c.bind_video_session_memory, "vkBindVideoSessionMemoryKHR");
    load(c.create_video_session_parameters, "vkCreateVideoSessionParametersKHR");
    load(c.destroy_video_session_parameters, "vkDestroyVideoSessionParametersKHR");
    load(c.allocate_memory, "vkAllocateMemory");
    load(c.free_memory, "vkFreeMemory");
    load(c.map_memory, "vkMapMemory");
    load(c.unmap_memory, "vkUnmapMemory");
    load(c.invalidate_mapped_memory_ranges, "vkInvalidateMappedMemoryRanges");
    load(c.create_image, "vkCreateImage");
    load(c.destroy_image, "vkDestroyImage");
    load(c.get_image_memory_requirements, "vkGetImageMemoryRequirements");
    load(c.bind_image_memory, "vkBindImageMemory");
    load(c.create_image_view, "vkCreateImageView");
    load(c.destroy_image_view, "vkDestroyImageView");
    load(c.create_buffer, "vkCreateBuffer");
    load(c.destroy_buffer, "vkDestroyBuffer");
    load(c.get_buffer_memory_requirements, "vkGetBufferMemoryRequirements");
    load(c.bind_buffer_memory, "vkBindBufferMemory");
    load(c.create_command_pool, "vkCreateCommandPool");
    load(c.destroy_command_pool, "vkDestroyCommandPool");
    load(c.allocate_command_buffers, "vkAllocateCommandBuffers");
    load(c.reset_command_buffer, "vkResetCommandBuffer");
    load(c.begin_command_buffer, "vkBeginCommandBuffer");
    load(c.end_command_buffer, "vkEndCommandBuffer");
    // The name without a suffix is the Vulkan 1.3 core one, as is vkQueueSubmit2 below; a device
    // offering only the extension form does not resolve it.
    load(c.cmd_pipeline_barrier2, "vkCmdPipelineBarrier2");
    load(c.cmd_begin_video_coding, "vkCmdBeginVideoCodingKHR");
    load(c.cmd_control_video_coding, "vkCmdControlVideoCodingKHR");
    load(c.cmd_end_video_coding, "vkCmdEndVideoCodingKHR");
    load(c.create_fence, "vkCreateFence");
    load(c.destroy_fence, "vkDestroyFence");
    load(c.reset_fences, "vkResetFences");
    load(c.wait_for_fences, "vkWaitForFences");
    load(c.queue_submit2, "vkQueueSubmit2");
    load(c.create_semaphore, "vkCreateSemaphore");
    load(c.destroy_semaphore, "vkDestroySemaphore");
    load(c.device_wait_idle, "vkDeviceWaitIdle");
}

}  // namespace tavrinel::vulkan
