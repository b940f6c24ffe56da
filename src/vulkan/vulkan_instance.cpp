/*
 * Opens a Vulkan instance in steps: load the loader, create the instance through its global
 * commands, look up the instance commands, then hand out a shared const object. The first step to
 * fail ends the sequence with a VulkanError. The finished object is given the loader reference,
 * the handle and the command table, and its destructor destroys the instance through that table.
 */
#include "vulkan/vulkan_instance.hpp"

#include "vulkan/command_lookup.hpp"

namespace tavrinel::vulkan {
namespace {

// Looks every command up; answers the name of the first one the loader lacks, if any.
const char* load_commands(PFN_vkGetInstanceProcAddr get, VkInstance instance, InstanceCommands& c) {
    CommandLookup load(get, instance);
    load(c.destroy_instance, "vkDestroyInstance");
    load(c.enumerate_physical_devices, "vkEnumeratePhysicalDevices");
    load(c.get_physical_device_properties, "vkGetPhysicalDeviceProperties");
    load(c.get_physical_device_features2, "vkGetPhysicalDeviceFeatures2");
    load(c.get_physical_device_queue_family_properties, "vkGetPhysicalDeviceQueueFamilyProperties");
    load(c.get_physical_device_queue_family_properties2, "vkGetPhysicalDeviceQueueFamilyProperties2");
    load(c.get_physical_device_memory_properties, "vkGetPhysicalDeviceMemoryProperties");
    load(c.get_physical_device_video_capabilities, "vkGetPhysicalDeviceVideoCapabilitiesKHR");
    load(c.get_physical_device_video_format_properties, "vkGetPhysicalDeviceVideoFormatPropertiesKHR");
    load(c.enumerate_device_extension_properties, "vkEnumerateDeviceExtensionProperties");
    load(c.create_device, "vkCreateDevice");
    load(c.get_device_proc_addr, "vkGetDeviceProcAddr");
    return load.missing();
}

}  // namespace

Result<std::shared_ptr<const VulkanInstance>, VulkanError> VulkanInstance::create(
    std::shared_ptr<const VulkanLoader> loader, const char* application_name) {
    const GlobalCommands& global = loader->commands();
    // The creation command is itself looked up, so it can be null and is tested before use.
    if (global.create_instance == nullptr) return Err(VulkanError::command_unavailable("vkCreateInstance"));

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = application_name;
    app.applicationVersion = 0;
    app.pEngineName = nullptr;
    app.engineVersion = 0;
    // States the highest version the application means to use; 1.3 is where vkQueueSubmit2 and
    // vkCmdPipelineBarrier2 became core.
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;

    VkInstance instance = VK_NULL_HANDLE;
    const VkResult result = global.create_instance(&info, nullptr, &instance);
    if (result != VK_SUCCESS) return Err(VulkanError::create_instance(result));

    InstanceCommands commands;
    // Done before the object is built, so a VulkanInstance made here has every command in its
    // table.
    if (const char* missing = load_commands(global.get_instance_proc_addr, instance, commands)) {
        // The missing command may be destroy_instance itself, hence the test.
        if (commands.destroy_instance != nullptr) commands.destroy_instance(instance, nullptr);
        return Err(VulkanError::command_unavailable(missing));
    }
    return std::shared_ptr<const VulkanInstance>(new VulkanInstance(std::move(loader), instance, commands));
}

// Needs no null test, as create() refuses a table with gaps. Vulkan requires devices made from the
// instance to be destroyed before this runs.
VulkanInstance::~VulkanInstance() { commands_.destroy_instance(instance_, nullptr); }

Result<std::shared_ptr<const VulkanInstance>, VulkanError> open_vulkan_instance(std::string_view loader_name,
                                                                                const char* application_name) {
    auto loader = VulkanLoader::load(loader_name);
    // Wrapping the loader's error keeps its system code, which to_codec_error passes on as the
    // cause when it is not 0.
    if (!loader) return Err(VulkanError::loader(loader.error()));
    return VulkanInstance::create(std::move(loader.value()), application_name);
}

}  // namespace tavrinel::vulkan
