#pragma once
// A Vulkan instance (API 1.3, no layers, no instance extensions) with the table of the instance
// commands the video backends and the probes call. It keeps the loader loaded and is destroyed
// when the last holder (a device made from it, a probe) lets it go.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "vulkan/vulkan_api.hpp"
#include "vulkan/vulkan_error.hpp"
#include "vulkan/vulkan_loader.hpp"

namespace tavrinel::vulkan {

struct InstanceCommands {
    PFN_vkDestroyInstance destroy_instance = nullptr;
    PFN_vkEnumeratePhysicalDevices enumerate_physical_devices = nullptr;
    PFN_vkGetPhysicalDeviceProperties get_physical_device_properties = nullptr;
    PFN_vkGetPhysicalDeviceFeatures2 get_physical_device_features2 = nullptr;
    PFN_vkGetPhysicalDeviceQueueFamilyProperties get_physical_device_queue_family_properties = nullptr;
    PFN_vkGetPhysicalDeviceQueueFamilyProperties2 get_physical_device_queue_family_properties2 = nullptr;
    PFN_vkGetPhysicalDeviceMemoryProperties get_physical_device_memory_properties = nullptr;
    PFN_vkGetPhysicalDeviceVideoCapabilitiesKHR get_physical_device_video_capabilities = nullptr;
    PFN_vkGetPhysicalDeviceVideoFormatPropertiesKHR get_physical_device_video_format_properties = nullptr;
    PFN_vkEnumerateDeviceExtensionProperties enumerate_device_extension_properties = nullptr;
    PFN_vkCreateDevice create_device = nullptr;
    PFN_vkGetDeviceProcAddr get_device_proc_addr = nullptr;
};

class VulkanInstance {
public:
    // CreateInstance with the driver's result when vkCreateInstance fails; CommandUnavailable when
    // the loader lacks vkCreateInstance or an instance command of the table.
    static Result<std::shared_ptr<const VulkanInstance>, VulkanError> create(
        std::shared_ptr<const VulkanLoader> loader, const char* application_name);

    ~VulkanInstance();
    VulkanInstance(const VulkanInstance&) = delete;
    VulkanInstance& operator=(const VulkanInstance&) = delete;

    VkInstance handle() const { return instance_; }
    const InstanceCommands& commands() const { return commands_; }
    // What it was created with: always empty, kept beside the handle as the device keeps its own.
    const std::vector<std::string>& extensions() const { return extensions_; }
    const std::vector<std::string>& layers() const { return layers_; }

private:
    VulkanInstance(std::shared_ptr<const VulkanLoader> loader, VkInstance instance, InstanceCommands commands)
        : loader_(std::move(loader)), instance_(instance), commands_(commands) {}

    std::shared_ptr<const VulkanLoader> loader_;
    VkInstance instance_;
    InstanceCommands commands_;
    std::vector<std::string> extensions_;
    std::vector<std::string> layers_;
};

// The loader named (the system's unless a test names another) and an instance of it, announced as
// `application_name`: the one way the video backends and the probes reach Vulkan. Loader with the
// loader's reason and the system's code when it cannot be used, else as VulkanInstance::create.
Result<std::shared_ptr<const VulkanInstance>, VulkanError> open_vulkan_instance(std::string_view loader_name,
                                                                                const char* application_name);

}  // namespace tavrinel::vulkan
