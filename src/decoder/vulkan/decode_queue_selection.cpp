#include "decoder/vulkan/decode_queue_selection.hpp"

#include <optional>

namespace tavrinel::decoder::vulkan {
namespace {

std::optional<std::uint32_t> decode_family(const std::vector<QueueFamilyVideo>& families,
                                           VkVideoCodecOperationFlagBitsKHR operation, DecodeQueueNeeds needs) {
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].video_operations & operation) == 0) continue;
        if (needs == DecodeQueueNeeds::DecodeAndCopy && (families[i].flags & kCopyCapableQueue) == 0) continue;
        return i;
    }
    return std::nullopt;
}

}  // namespace

Result<DecodeQueueChoice, VulkanDecodeError> select_decode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation,
                                                                        DecodeQueueNeeds needs) {
    auto devices = enumerate_physical_devices(instance);
    if (!devices) return Err(devices.error());
    for (VkPhysicalDevice device : devices.value()) {
        const std::optional<std::uint32_t> family = decode_family(query_queue_families(instance, device), operation, needs);
        if (family && offers_synchronization2(instance, device)) return DecodeQueueChoice{device, *family};
    }
    return Err(VulkanDecodeError::no_decode_queue());
}

}  // namespace tavrinel::decoder::vulkan
