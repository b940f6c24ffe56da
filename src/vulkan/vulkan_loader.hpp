#pragma once
// The Vulkan loader library, loaded at run time, and its global commands. Shared by the instance
// and everything made from it; the library is unloaded when the last holder lets it go.

#include <memory>
#include <string_view>

#include "core/result.hpp"
#include "platform/dyn_lib.hpp"
#include "vulkan/vulkan_api.hpp"
#include "vulkan/vulkan_loader_error.hpp"

namespace tavrinel::vulkan {

#ifdef _WIN32
inline constexpr std::string_view kVulkanLoaderName = "vulkan-1.dll";
#else
inline constexpr std::string_view kVulkanLoaderName = "libvulkan.so.1";
#endif

// The global commands, looked up through vkGetInstanceProcAddr with no instance; any may be
// null when the loader lacks it, and is then never called.
struct GlobalCommands {
    PFN_vkGetInstanceProcAddr get_instance_proc_addr = nullptr;
    PFN_vkCreateInstance create_instance = nullptr;
    PFN_vkEnumerateInstanceExtensionProperties enumerate_instance_extension_properties = nullptr;
    PFN_vkEnumerateInstanceLayerProperties enumerate_instance_layer_properties = nullptr;
    PFN_vkEnumerateInstanceVersion enumerate_instance_version = nullptr;
};

class VulkanLoader {
public:
    // Loads the library by name (the system's loader unless a test names another) and takes its
    // global commands.
    static Result<std::shared_ptr<const VulkanLoader>, VulkanLoaderError> load(
        std::string_view name = kVulkanLoaderName);

    const GlobalCommands& commands() const { return commands_; }

private:
    VulkanLoader(platform::DynLib library, GlobalCommands commands)
        : library_(std::move(library)), commands_(commands) {}

    platform::DynLib library_;
    GlobalCommands commands_;
};

}  // namespace tavrinel::vulkan
