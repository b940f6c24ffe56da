#include "encoder/vulkan/encode_resources.hpp"

namespace tavrinel::encoder::vulkan {

using ::tavrinel::vulkan::destroy_copy_lane;
using ::tavrinel::vulkan::create_picture_image;
using ::tavrinel::vulkan::create_host_buffer;
using ::tavrinel::vulkan::bind_video_session_memory;
using ::tavrinel::vulkan::allocate_primary_command_buffer;
using ::tavrinel::vulkan::PictureImageInfo;
using ::tavrinel::vulkan::kPictureCreateFlags;

namespace {

template <class Handle, class Destroy>
void release(Handle& handle, VkDevice device, Destroy destroy) {
    if (handle != VK_NULL_HANDLE) destroy(device, handle, nullptr);
    handle = VK_NULL_HANDLE;
}

}  // namespace

void destroy_encode_resources(EncodeResources& r, const VulkanEncodeDevice& device) {
    const VulkanEncodeDeviceCommands& vk = device.commands();
    const VkDevice d = device.handle();
    release(r.query_pool, d, vk.destroy_query_pool);
    release(r.fence, d, vk.destroy_fence);
    release(r.bitstream_buffer, d, vk.destroy_buffer);
    release(r.bitstream_memory, d, vk.free_memory);
    release(r.staging_buffer, d, vk.destroy_buffer);
    release(r.staging_memory, d, vk.free_memory);
    release(r.dpb_view, d, vk.destroy_image_view);
    release(r.dpb_image, d, vk.destroy_image);
    release(r.dpb_memory, d, vk.free_memory);
    release(r.source_view, d, vk.destroy_image_view);
    release(r.source_image, d, vk.destroy_image);
    release(r.source_memory, d, vk.free_memory);
    release(r.session_parameters, d, vk.destroy_video_session_parameters);
    for (VkDeviceMemory& memory : r.session_memories) release(memory, d, vk.free_memory);
    r.session_memories.clear();
    release(r.video_session, d, vk.destroy_video_session);
    destroy_copy_lane(context_of(device), r.copy_lane);
    release(r.command_pool, d, vk.destroy_command_pool);
}

Result<EncodeImage, VulkanEncodeError> create_image_with_memory(const VulkanEncodeDevice& device,
                                                                const EncodeProfile& profile,
                                                                const EncodePictureFormat& format, std::uint32_t width,
                                                                std::uint32_t height, VkImageUsageFlags usage,
                                                                std::uint32_t layers) {
    PictureImageInfo info;
    info.profiles = &profile.list;
    info.format = format.format;
    info.flags = kPictureCreateFlags & format.create_flags;
    info.tiling = format.tiling;
    info.usage = usage;
    info.width = width;
    info.height = height;
    info.layers = layers;
    info.view_type = layers >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    return create_picture_image<VulkanEncodeError>(context_of(device), info);
}

Result<EncodeBuffer, VulkanEncodeError> create_buffer_with_memory(const VulkanEncodeDevice& device, VkDeviceSize size,
                                                                  VkBufferUsageFlags usage,
                                                                  const EncodeProfile* video_profile,
                                                                  const MemoryNeed& need) {
    return create_host_buffer<VulkanEncodeError>(context_of(device), size, usage,
                                                 video_profile != nullptr ? &video_profile->list : nullptr, need);
}

Status<VulkanEncodeError> create_video_session(const VulkanEncodeDevice& device, const EncodeProfile& profile,
                                               const VideoSessionRequest& request, EncodeResources& resources) {
    const VulkanEncodeDeviceCommands& vk = device.commands();
    const VkDevice handle = device.handle();
    VkVideoSessionCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_VIDEO_SESSION_CREATE_INFO_KHR;
    info.queueFamilyIndex = device.queue_family();
    info.pVideoProfile = &profile.info;
    info.pictureFormat = request.source_format;
    info.maxCodedExtent = {request.width, request.height};
    info.referencePictureFormat = request.dpb_format;
    info.maxDpbSlots = request.dpb_slots;
    info.maxActiveReferencePictures = request.max_active_references;
    info.pStdHeaderVersion = &request.capabilities->std_header_version;
    const VkResult result = vk.create_video_session(handle, &info, nullptr, &resources.video_session);
    if (result != VK_SUCCESS) {
        resources.video_session = VK_NULL_HANDLE;
        return Err(VulkanError::call_failed("vkCreateVideoSessionKHR", result));
    }

    return bind_video_session_memory<VulkanEncodeError>(context_of(device), resources.video_session,
                                                                         resources.session_memories);
}

Result<VkCommandBuffer, VulkanEncodeError> allocate_command_buffer(const VulkanEncodeDevice& device, VkCommandPool pool) {
    return allocate_primary_command_buffer<VulkanEncodeError>(context_of(device), pool);
}

Result<VkQueryPool, VulkanEncodeError> create_encode_feedback_query_pool(const VulkanEncodeDevice& device,
                                                                         EncodeProfile& profile,
                                                                         VkVideoEncodeFeedbackFlagsKHR flags) {
    VkQueryPoolVideoEncodeFeedbackCreateInfoKHR feedback{};
    feedback.sType = VK_STRUCTURE_TYPE_QUERY_POOL_VIDEO_ENCODE_FEEDBACK_CREATE_INFO_KHR;
    feedback.encodeFeedbackFlags = flags;
    profile.chain_after_codec(&feedback);
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.pNext = &profile.info;
    info.queryType = VK_QUERY_TYPE_VIDEO_ENCODE_FEEDBACK_KHR;
    info.queryCount = 1;
    VkQueryPool pool = VK_NULL_HANDLE;
    const VkResult result = device.commands().create_query_pool(device.handle(), &info, nullptr, &pool);
    profile.chain_after_codec(nullptr);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateQueryPool", result));
    return pool;
}

}  // namespace tavrinel::encoder::vulkan
