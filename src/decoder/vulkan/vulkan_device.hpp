#pragma once
// The logical device the decoder works on: created on the chosen physical device with one queue
// of the decode family, the video decode extensions and synchronization2, with the table of the
// device commands the decoder calls. Keeps its instance (and so the loader) alive; shared by the
// decoder and its codec session, so a picture handed out on the GPU keeps the device too.

#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/vulkan_api.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "decoder/vulkan/vulkan_instance.hpp"

namespace tavrinel::decoder::vulkan {

// Every device command the decoder calls; a device that resolves any of them to NULL is refused.
struct DeviceCommands {
    PFN_vkDestroyDevice destroy_device = nullptr;
    PFN_vkGetDeviceQueue get_device_queue = nullptr;
    PFN_vkDeviceWaitIdle device_wait_idle = nullptr;
    // Video sessions and their parameters.
    PFN_vkCreateVideoSessionKHR create_video_session = nullptr;
    PFN_vkDestroyVideoSessionKHR destroy_video_session = nullptr;
    PFN_vkGetVideoSessionMemoryRequirementsKHR get_video_session_memory_requirements = nullptr;
    PFN_vkBindVideoSessionMemoryKHR bind_video_session_memory = nullptr;
    PFN_vkCreateVideoSessionParametersKHR create_video_session_parameters = nullptr;
    PFN_vkDestroyVideoSessionParametersKHR destroy_video_session_parameters = nullptr;
    // Memory, images and buffers.
    PFN_vkAllocateMemory allocate_memory = nullptr;
    PFN_vkFreeMemory free_memory = nullptr;
    PFN_vkMapMemory map_memory = nullptr;
    PFN_vkUnmapMemory unmap_memory = nullptr;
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
    // Command buffers, fences and the queue.
    PFN_vkCreateCommandPool create_command_pool = nullptr;
    PFN_vkDestroyCommandPool destroy_command_pool = nullptr;
    PFN_vkAllocateCommandBuffers allocate_command_buffers = nullptr;
    PFN_vkResetCommandBuffer reset_command_buffer = nullptr;
    PFN_vkBeginCommandBuffer begin_command_buffer = nullptr;
    PFN_vkEndCommandBuffer end_command_buffer = nullptr;
    PFN_vkCmdPipelineBarrier2 cmd_pipeline_barrier2 = nullptr;
    // Video coding scopes, the decode and the copy back into memory.
    PFN_vkCmdBeginVideoCodingKHR cmd_begin_video_coding = nullptr;
    PFN_vkCmdControlVideoCodingKHR cmd_control_video_coding = nullptr;
    PFN_vkCmdDecodeVideoKHR cmd_decode_video = nullptr;
    PFN_vkCmdEndVideoCodingKHR cmd_end_video_coding = nullptr;
    PFN_vkCmdCopyImageToBuffer cmd_copy_image_to_buffer = nullptr;
    PFN_vkCreateFence create_fence = nullptr;
    PFN_vkDestroyFence destroy_fence = nullptr;
    PFN_vkResetFences reset_fences = nullptr;
    PFN_vkWaitForFences wait_for_fences = nullptr;
    PFN_vkQueueSubmit2 queue_submit2 = nullptr;
};

// Every decode device is created with all five, whatever the codec.
inline constexpr const char* kDecodeDeviceExtensions[] = {
    "VK_KHR_video_queue", "VK_KHR_video_decode_queue", "VK_KHR_video_decode_h264", "VK_KHR_video_decode_h265",
    "VK_KHR_video_decode_av1"};

class VulkanDevice {
public:
    // CallFailed "vkCreateDevice", or CommandUnavailable when the device resolves a command of
    // the table to NULL (the device is then destroyed again).
    static Result<std::shared_ptr<const VulkanDevice>, VulkanDecodeError> create(
        std::shared_ptr<const VulkanInstance> instance, const DecodeQueueChoice& choice);

    ~VulkanDevice();
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    const VulkanInstance& instance() const { return *instance_; }
    VkPhysicalDevice physical_device() const { return physical_device_; }
    VkDevice handle() const { return device_; }
    const DeviceCommands& commands() const { return commands_; }
    std::uint32_t queue_family() const { return queue_family_; }
    VkQueue queue() const { return queue_; }
    const VkPhysicalDeviceMemoryProperties& memory_properties() const { return memory_properties_; }
    const std::vector<std::string>& extensions() const { return extensions_; }

private:
    VulkanDevice() = default;

    std::shared_ptr<const VulkanInstance> instance_;
    VkPhysicalDevice physical_device_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    DeviceCommands commands_;
    std::uint32_t queue_family_ = 0;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_properties_{};
    std::vector<std::string> extensions_;
};

}  // namespace tavrinel::decoder::vulkan
