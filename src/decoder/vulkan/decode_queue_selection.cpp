#include "decoder/vulkan/decode_queue_selection.hpp"

#include <optional>

namespace tavrinel::decoder::vulkan {
namespace {

// The lowest family that decodes the operation; with copies, preferably one that takes them too,
// else with the family that does them.
std::optional<DecodeQueueChoice> decode_families(const std::vector<QueueFamilyVideo>& families,
                                                 VkVideoCodecOperationFlagBitsKHR operation, DecodeQueueNeeds needs) {
    std::optional<DecodeQueueChoice> first;
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].video_operations & operation) == 0) continue;
        if (needs == DecodeQueueNeeds::DecodeOnly || (families[i].flags & kCopyCapableQueue) != 0) {
            return DecodeQueueChoice{VK_NULL_HANDLE, i, i};
        }
        if (!first) first = DecodeQueueChoice{VK_NULL_HANDLE, i, i};
    }
    if (!first) return std::nullopt;
    const std::optional<std::uint32_t> copy = copy_family_for(families, first->queue_family);
    if (!copy) return std::nullopt;
    first->copy_family = *copy;
    return first;
}

}  // namespace

Result<DecodeQueueChoice, VulkanDecodeError> select_decode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation,
                                                                        DecodeQueueNeeds needs) {
    auto devices = enumerate_physical_devices(instance);
    if (!devices) return Err(devices.error());
    for (VkPhysicalDevice device : devices.value()) {
        std::optional<DecodeQueueChoice> choice = decode_families(query_queue_families(instance, device), operation, needs);
        if (choice && offers_synchronization2(instance, device)) {
            choice->physical_device = device;
            return *choice;
        }
    }
    return Err(VulkanDecodeError::no_decode_queue());
}

}  // namespace tavrinel::decoder::vulkan
