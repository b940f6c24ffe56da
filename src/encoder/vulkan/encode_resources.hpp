#pragma once
// The Vulkan objects one encode session owns, how each is made, and their teardown. Each maker
// answers all it made or an error, having destroyed what it had made before the failing step.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "encoder/vulkan/encode_device.hpp"
#include "vulkan/queue_handoff.hpp"
#include "vulkan/video_objects.hpp"

namespace tavrinel::encoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::MemoryNeed;
using ::tavrinel::vulkan::CopyLane;
using ::tavrinel::vulkan::VideoDeviceContext;
using ::tavrinel::vulkan::ImageWithMemory;
using ::tavrinel::vulkan::BufferWithMemory;
using ::tavrinel::vulkan::kBufferMemoryFlags;

struct EncodeResources {
    std::vector<VkDeviceMemory> session_memories;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkVideoSessionKHR video_session = VK_NULL_HANDLE;
    VkVideoSessionParametersKHR session_parameters = VK_NULL_HANDLE;
    VkImageView source_view = VK_NULL_HANDLE;
    VkImage source_image = VK_NULL_HANDLE;
    VkDeviceMemory source_memory = VK_NULL_HANDLE;
    VkImageView dpb_view = VK_NULL_HANDLE;
    VkImage dpb_image = VK_NULL_HANDLE;
    VkDeviceMemory dpb_memory = VK_NULL_HANDLE;
    VkBuffer staging_buffer = VK_NULL_HANDLE;
    VkDeviceMemory staging_memory = VK_NULL_HANDLE;
    VkBuffer bitstream_buffer = VK_NULL_HANDLE;
    VkDeviceMemory bitstream_memory = VK_NULL_HANDLE;
    VkMemoryPropertyFlags bitstream_memory_flags = 0;
    VkFence fence = VK_NULL_HANDLE;
    VkQueryPool query_pool = VK_NULL_HANDLE;
    // The upload's queue, when the encode family takes no copies.
    CopyLane copy_lane;
};

// Destroys what exists, in order: query pool, fence, bitstream and staging buffers with their
// memory, DPB and source pictures (view, image, memory), session parameters, session memories,
// video session, copy lane, command pool. Leaves every field empty.
void destroy_encode_resources(EncodeResources& resources, const VulkanEncodeDevice& device);

using EncodeImage = ImageWithMemory;
using EncodeBuffer = BufferWithMemory;

// The device's objects as the shared makers take them.
inline VideoDeviceContext context_of(const VulkanEncodeDevice& device) {
    return {device.commands(), device.handle(), device.memory_properties()};
}

// A 2D picture of `layers` layers for the profile, in device-local memory, with a view over all
// layers (a 2D array view for more than one).
Result<EncodeImage, VulkanEncodeError> create_image_with_memory(const VulkanEncodeDevice& device,
                                                                const EncodeProfile& profile,
                                                                const EncodePictureFormat& format, std::uint32_t width,
                                                                std::uint32_t height, VkImageUsageFlags usage,
                                                                std::uint32_t layers);

// A buffer in host-visible memory: host-coherent, or as `need` asks. A buffer the video session
// writes names the profile it serves (a video encode usage requires it); others pass none.
Result<EncodeBuffer, VulkanEncodeError> create_buffer_with_memory(const VulkanEncodeDevice& device, VkDeviceSize size,
                                                                  VkBufferUsageFlags usage,
                                                                  const EncodeProfile* video_profile,
                                                                  const MemoryNeed& need = kBufferMemoryFlags);

struct VideoSessionRequest {
    const EncodeCapabilities* capabilities = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkFormat source_format = VK_FORMAT_UNDEFINED;
    VkFormat dpb_format = VK_FORMAT_UNDEFINED;
    std::uint32_t dpb_slots = 1;
    std::uint32_t max_active_references = 0;
};

// The video session with all its memory bound; fills video_session and session_memories.
Status<VulkanEncodeError> create_video_session(const VulkanEncodeDevice& device, const EncodeProfile& profile,
                                               const VideoSessionRequest& request, EncodeResources& resources);

Result<VkCommandBuffer, VulkanEncodeError> allocate_command_buffer(const VulkanEncodeDevice& device, VkCommandPool pool);

// One encode feedback query for the profile with the feedback asked for.
Result<VkQueryPool, VulkanEncodeError> create_encode_feedback_query_pool(const VulkanEncodeDevice& device,
                                                                         EncodeProfile& profile,
                                                                         VkVideoEncodeFeedbackFlagsKHR feedback);

}  // namespace tavrinel::encoder::vulkan
