#pragma once
// Device memory for a Vulkan Video object (a picture, a buffer) as the decoder and the encoder
// both take it: the lowest memory type that the object allows and that has every flag asked for,
// allocated at the object's size and bound at offset 0.

#include <cstdint>
#include <optional>

#include "core/result.hpp"
#include "vulkan/video_device_commands.hpp"
#include "vulkan/vulkan_error.hpp"

namespace tavrinel::vulkan {

// The lowest type below the device's count that `type_bits` allows and that has every
// `required` flag; none when no type fits.
inline std::optional<std::uint32_t> lowest_memory_type(const VkPhysicalDeviceMemoryProperties& memory,
                                                       std::uint32_t type_bits, VkMemoryPropertyFlags required) {
    for (std::uint32_t i = 0; i < memory.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        if ((type_bits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & required) == required) return i;
    }
    return std::nullopt;
}

// The memory bound by `bind` (which answers the bind call's result), or the backend's error made
// from NoMemoryType or CallFailed with the call's name, the memory freed again when binding failed.
template <class Error, class Bind>
Result<VkDeviceMemory, Error> allocate_and_bind(const VideoDeviceCommands& vk, VkDevice device,
                                                const VkPhysicalDeviceMemoryProperties& memory_properties,
                                                const VkMemoryRequirements& requirements,
                                                VkMemoryPropertyFlags required, const char* allocate_call,
                                                const char* bind_call, Bind bind) {
    const auto type = lowest_memory_type(memory_properties, requirements.memoryTypeBits, required);
    if (!type) return Err(VulkanError::no_memory_type(requirements.memoryTypeBits, required));
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = *type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkResult result = vk.allocate_memory(device, &allocate, nullptr, &memory);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed(allocate_call, result));
    result = bind(memory);
    if (result != VK_SUCCESS) {
        vk.free_memory(device, memory, nullptr);
        return Err(VulkanError::call_failed(bind_call, result));
    }
    return memory;
}

}  // namespace tavrinel::vulkan
