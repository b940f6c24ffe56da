#pragma once
// The logical device the decoder works on: created on the chosen physical device with one queue
// of the decode family, the video decode extensions and synchronization2, with the table of the
// device commands the decoder calls. Keeps its instance (and so the loader) alive.

#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/vulkan_api.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "decoder/vulkan/vulkan_instance.hpp"

namespace tavrinel::decoder::vulkan {

struct DeviceCommands {
    PFN_vkDestroyDevice destroy_device = nullptr;
    PFN_vkGetDeviceQueue get_device_queue = nullptr;
    PFN_vkDeviceWaitIdle device_wait_idle = nullptr;
};

// Every decode device is created with all five, whatever the codec.
inline constexpr const char* kDecodeDeviceExtensions[] = {
    "VK_KHR_video_queue", "VK_KHR_video_decode_queue", "VK_KHR_video_decode_h264", "VK_KHR_video_decode_h265",
    "VK_KHR_video_decode_av1"};

class VulkanDevice {
public:
    // CallFailed "vkCreateDevice", or CommandUnavailable when the device resolves a command of
    // the table to NULL (the device is then destroyed again).
    static Result<std::unique_ptr<VulkanDevice>, VulkanDecodeError> create(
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
