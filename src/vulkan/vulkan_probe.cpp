/*
 * Describes the machine's GPUs for the video probes. list_video_devices opens an instance,
 * enumerates its physical devices and reads the properties and queue families of each; the
 * instance is held by a local and goes on return. lowest_video_family then searches one such list
 * of families.
 */
#include "vulkan/vulkan_probe.hpp"

#include <algorithm>

#include "platform/utf16.hpp"

namespace tavrinel::vulkan {
namespace {

// The name up to its NUL (or the array's end when a driver leaves none).
std::string device_name(const VkPhysicalDeviceProperties& properties) {
    const char* begin = properties.deviceName;
    const char* end = std::find(begin, begin + VK_MAX_PHYSICAL_DEVICE_NAME_SIZE, '\0');
    const std::string_view raw(begin, static_cast<std::size_t>(end - begin));
    // The round trip through code points is what replaces invalid UTF-8, for instance a character
    // cut off by the end of the array.
    return platform::code_points_to_utf8(platform::utf8_to_code_points(raw));
}

}  // namespace

std::optional<std::uint32_t> lowest_video_family(const std::vector<QueueFamilyVideo>& families, std::uint32_t operation) {
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        // One shared bit is enough, so a mask of several operations matches a family with any of
        // them, and 0 matches none. The result is a position in the vector, which is the Vulkan
        // family index only while the list keeps Vulkan's order.
        if ((families[i].video_operations & operation) != 0) return i;
    }
    return std::nullopt;
}

Result<std::vector<VulkanVideoDevice>, VulkanProbeError> list_video_devices(std::string_view loader_name,
                                                                            const char* application_name) {
    auto instance = open_vulkan_instance(loader_name, application_name);
    if (!instance) {
        // A loader that lacks an instance command cannot serve the probe: it fails as the loader.
        const VulkanError& error = instance.error();
        if (error.kind() == VulkanError::Kind::CommandUnavailable) {
            return Err(VulkanProbeError(VulkanError::loader(VulkanLoaderError::missing_command())));
        }
        return Err(VulkanProbeError(error));
    }
    auto devices = enumerate_physical_devices(*instance.value());
    if (!devices) return Err(VulkanProbeError(devices.error()));
    std::vector<VulkanVideoDevice> list;
    for (VkPhysicalDevice device : devices.value()) {
        VkPhysicalDeviceProperties properties{};
        instance.value()->commands().get_physical_device_properties(device, &properties);
        // Nothing is filtered: a GPU whose families offer no video operation is listed too.
        list.push_back({device_name(properties), static_cast<std::uint32_t>(properties.deviceType),
                        query_queue_families(*instance.value(), device)});
    }
    return list;
}

}  // namespace tavrinel::vulkan
