#pragma once
// Device memory for a Vulkan Video object (a picture, a buffer) as the decoder and the encoder
// both take it: the lowest memory type that the object allows and that has every flag asked for
// (those it prefers first), allocated at the object's size and bound at offset 0; and the host's
// view of what the device wrote.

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

// What memory an object takes: the lowest type with every `preferred` flag where one is allowed
// (none preferred: skipped), else the lowest with every `required` flag.
struct MemoryNeed {
    MemoryNeed(VkMemoryPropertyFlags required_flags, VkMemoryPropertyFlags preferred_flags = 0)
        : required(required_flags), preferred(preferred_flags) {}
    VkMemoryPropertyFlags required;
    VkMemoryPropertyFlags preferred;
};

// A buffer the host reads what the device wrote from: host-cached memory where the buffer allows
// it (reading uncached, write-combined memory is slow), else host-coherent memory.
inline const MemoryNeed kReadBackMemory{VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT};

inline std::optional<std::uint32_t> memory_type_for(const VkPhysicalDeviceMemoryProperties& memory,
                                                    std::uint32_t type_bits, const MemoryNeed& need) {
    if (need.preferred != 0) {
        if (auto type = lowest_memory_type(memory, type_bits, need.preferred)) return type;
    }
    return lowest_memory_type(memory, type_bits, need.required);
}

// Makes what the device wrote to mapped memory visible to the host: memory that is not
// host-coherent is invalidated over its whole mapping, which must run from offset 0 to its end.
inline VkResult invalidate_for_host(const VideoDeviceCommands& vk, VkDevice device, VkDeviceMemory memory,
                                    VkMemoryPropertyFlags flags) {
    if ((flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0) return VK_SUCCESS;
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = memory;
    range.offset = 0;
    range.size = VK_WHOLE_SIZE;
    return vk.invalidate_mapped_memory_ranges(device, 1, &range);
}

// The memory bound by `bind` (which answers the bind call's result), or the backend's error made
// from NoMemoryType (with the required flags) or CallFailed with the call's name, the memory freed
// again when binding failed. `flags`, when given, receives the chosen type's property flags.
template <class Error, class Bind>
Result<VkDeviceMemory, Error> allocate_and_bind(const VideoDeviceCommands& vk, VkDevice device,
                                                const VkPhysicalDeviceMemoryProperties& memory_properties,
                                                const VkMemoryRequirements& requirements, const MemoryNeed& need,
                                                const char* allocate_call, const char* bind_call, Bind bind,
                                                VkMemoryPropertyFlags* flags = nullptr) {
    const auto type = memory_type_for(memory_properties, requirements.memoryTypeBits, need);
    if (!type) return Err(VulkanError::no_memory_type(requirements.memoryTypeBits, need.required));
    if (flags != nullptr) *flags = memory_properties.memoryTypes[*type].propertyFlags;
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
