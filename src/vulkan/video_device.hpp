#pragma once
// The one way both video backends reach a GPU: the choice of GPU and queue families by the
// backend's rule, and the logical device on that choice with the backend's extensions and command
// table, its video queue and, where the video family takes no copies, a queue of the copy family.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "vulkan/physical_devices.hpp"
#include "vulkan/video_device_commands.hpp"
#include "vulkan/vulkan_error.hpp"
#include "vulkan/vulkan_instance.hpp"

namespace tavrinel::vulkan {

// The GPU and the families a video backend works on.
struct VideoQueueChoice {
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    // The family whose queue copies pictures to or from memory: the video family itself when it
    // takes copies (or nothing is copied), else another (see queue_handoff.hpp).
    std::uint32_t copy_family = 0;
};

// A backend's rule for the families of a GPU: a family that does `operation` and, when the
// backend copies pictures, a family for the copies, preferably the video family itself.
struct VideoFamilyRule {
    VkVideoCodecOperationFlagBitsKHR operation{};
    bool copies = true;
};

// On one GPU's families: the lowest family that does the operation; with copies, preferably one
// that takes them too, else the lowest that does it with the family that does the copies (AMD's
// and Intel's video families take none). None when the GPU has no such family.
std::optional<VideoQueueChoice> choose_video_families(const std::vector<QueueFamilyVideo>& families,
                                                      const VideoFamilyRule& rule);

// The first GPU in the instance's order with families by the rule and Vulkan 1.3 with
// synchronization2 (every submission and barrier of the backends uses it). EnumeratePhysicalDevices,
// or none when no GPU qualifies (each backend names that case its own way).
Result<std::optional<VideoQueueChoice>, VulkanError> select_video_queue(const VulkanInstance& instance,
                                                                        const VideoFamilyRule& rule);

// The extensions a backend's device is created with: of `wanted`, those the GPU offers, and those
// `required` names whether offered or not (a GPU without one then fails vkCreateDevice). Given the
// extensions so chosen, `more_features` answers the feature structures to chain behind the Vulkan
// 1.3 features (synchronization2), or null for none.
struct VideoDeviceRequest {
    std::span<const char* const> wanted;
    std::span<const char* const> required;
    std::function<void*(const std::vector<const char*>& extensions)> more_features;
};

// The logical device: one queue of the video family and one of the copy family when that is
// another. Keeps the instance (and so the loader) alive; destroyed before it. Each backend's device
// derives from it with its own command table.
class VideoDevice {
public:
    ~VideoDevice();
    VideoDevice(const VideoDevice&) = delete;
    VideoDevice& operator=(const VideoDevice&) = delete;

    const VulkanInstance& instance() const { return *instance_; }
    VkPhysicalDevice physical_device() const { return physical_device_; }
    VkDevice handle() const { return device_; }
    std::uint32_t queue_family() const { return queue_family_; }
    VkQueue queue() const { return queue_; }
    // The queue that copies pictures to or from memory: the video queue unless its family takes
    // no copies.
    std::uint32_t copy_family() const { return copy_family_; }
    VkQueue copy_queue() const { return copy_queue_; }
    bool copies_elsewhere() const { return copy_family_ != queue_family_; }
    const VkPhysicalDeviceMemoryProperties& memory_properties() const { return memory_properties_; }
    const std::vector<std::string>& extensions() const { return extensions_; }

protected:
    VideoDevice() = default;

    using DeviceLookup = CommandLookup<PFN_vkGetDeviceProcAddr, VkDevice>;

    // Creates the device and fills `commands`: the shared video commands, then the backend's own
    // through `load_own`. CallFailed "vkCreateDevice", or CommandUnavailable when the device
    // resolves a command to NULL (the device is then destroyed again).
    Status<VulkanError> open(std::shared_ptr<const VulkanInstance> instance, const VideoQueueChoice& choice,
                             const VideoDeviceRequest& request, VideoDeviceCommands& commands,
                             const std::function<void(DeviceLookup&)>& load_own);

private:
    std::shared_ptr<const VulkanInstance> instance_;
    VkPhysicalDevice physical_device_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    PFN_vkDestroyDevice destroy_device_ = nullptr;
    std::uint32_t queue_family_ = 0;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t copy_family_ = 0;
    VkQueue copy_queue_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_properties_{};
    std::vector<std::string> extensions_;
};

}  // namespace tavrinel::vulkan
