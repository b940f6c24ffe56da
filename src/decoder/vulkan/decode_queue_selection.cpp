/*
 * Asks the shared selection for a queue and flattens its two-level answer: a failed query passes
 * its error on, a successful one that found nothing becomes a no-decode-queue error for the
 * operation, and otherwise the choice is returned.
 */
#include "decoder/vulkan/decode_queue_selection.hpp"

namespace tavrinel::decoder::vulkan {

using ::tavrinel::vulkan::select_video_queue;

Result<DecodeQueueChoice, VulkanDecodeError> select_decode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation,
                                                                        DecodeQueueNeeds needs) {
    auto choice = select_video_queue(instance, {operation, needs == DecodeQueueNeeds::DecodeAndCopy});
    if (!choice) return Err(choice.error());
    if (!choice.value()) return Err(VulkanDecodeError::no_decode_queue(operation));
    return *choice.value();
}

}  // namespace tavrinel::decoder::vulkan
