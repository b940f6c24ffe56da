#include "encoder/vulkan/encode_resources.hpp"

#include "decoder/vulkan/memory_binding.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

// The create flags the pictures ask for, of those the driver reported for the format: views of
// another format and usages the format itself lacks.
constexpr VkImageCreateFlags kPictureCreateFlags = VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT | VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;

// Memory of the lowest fitting type for `requirements`, bound at offset 0 by `bind`.
template <class Bind>
Result<VkDeviceMemory, VulkanEncodeError> allocate_and_bind(const VulkanEncodeDevice& device,
                                                            const VkMemoryRequirements& requirements,
                                                            VkMemoryPropertyFlags required, const char* allocate_call,
                                                            const char* bind_call, Bind bind) {
    return decoder::vulkan::allocate_and_bind<VulkanEncodeError>(device.commands(), device.handle(),
                                                                 device.memory_properties(), requirements, required,
                                                                 allocate_call, bind_call, bind);
}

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
    release(r.command_pool, d, vk.destroy_command_pool);
}

Result<EncodeImage, VulkanEncodeError> create_image_with_memory(const VulkanEncodeDevice& device,
                                                                const EncodeProfile& profile,
                                                                const EncodePictureFormat& format, std::uint32_t width,
                                                                std::uint32_t height, VkImageUsageFlags usage,
                                                                std::uint32_t layers) {
    const VulkanEncodeDeviceCommands& vk = device.commands();
    const VkDevice handle = device.handle();
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.pNext = &profile.list;
    info.flags = kPictureCreateFlags & format.create_flags;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format.format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = format.tiling;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    EncodeImage made;
    VkResult result = vk.create_image(handle, &info, nullptr, &made.image);
    if (result != VK_SUCCESS) return Err(VulkanEncodeError::call_failed("vkCreateImage", result));

    VkMemoryRequirements requirements{};
    vk.get_image_memory_requirements(handle, made.image, &requirements);
    auto memory = allocate_and_bind(device, requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "vkAllocateMemory (image)",
                                    "vkBindImageMemory",
                                    [&](VkDeviceMemory m) { return vk.bind_image_memory(handle, made.image, m, 0); });
    if (!memory) {
        vk.destroy_image(handle, made.image, nullptr);
        return Err(memory.error());
    }
    made.memory = memory.value();

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = made.image;
    view.viewType = layers >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    view.format = format.format;
    view.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
    result = vk.create_image_view(handle, &view, nullptr, &made.view);
    if (result != VK_SUCCESS) {
        vk.destroy_image(handle, made.image, nullptr);
        vk.free_memory(handle, made.memory, nullptr);
        return Err(VulkanEncodeError::call_failed("vkCreateImageView", result));
    }
    return made;
}

Result<EncodeBuffer, VulkanEncodeError> create_buffer_with_memory(const VulkanEncodeDevice& device, VkDeviceSize size,
                                                                  VkBufferUsageFlags usage,
                                                                  const EncodeProfile* video_profile) {
    const VulkanEncodeDeviceCommands& vk = device.commands();
    const VkDevice handle = device.handle();
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.pNext = video_profile != nullptr ? &video_profile->list : nullptr;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    EncodeBuffer made;
    VkResult result = vk.create_buffer(handle, &info, nullptr, &made.buffer);
    if (result != VK_SUCCESS) return Err(VulkanEncodeError::call_failed("vkCreateBuffer", result));
    VkMemoryRequirements requirements{};
    vk.get_buffer_memory_requirements(handle, made.buffer, &requirements);
    auto memory = allocate_and_bind(device, requirements,
                                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                    "vkAllocateMemory (buffer)", "vkBindBufferMemory",
                                    [&](VkDeviceMemory m) { return vk.bind_buffer_memory(handle, made.buffer, m, 0); });
    if (!memory) {
        vk.destroy_buffer(handle, made.buffer, nullptr);
        return Err(memory.error());
    }
    made.memory = memory.value();
    return made;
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
    VkResult result = vk.create_video_session(handle, &info, nullptr, &resources.video_session);
    if (result != VK_SUCCESS) {
        resources.video_session = VK_NULL_HANDLE;
        return Err(VulkanEncodeError::call_failed("vkCreateVideoSessionKHR", result));
    }

    std::uint32_t count = 0;
    vk.get_video_session_memory_requirements(handle, resources.video_session, &count, nullptr);
    std::vector<VkVideoSessionMemoryRequirementsKHR> requirements(count);
    for (auto& r : requirements) {
        r = VkVideoSessionMemoryRequirementsKHR{};
        r.sType = VK_STRUCTURE_TYPE_VIDEO_SESSION_MEMORY_REQUIREMENTS_KHR;
    }
    result = vk.get_video_session_memory_requirements(handle, resources.video_session, &count, requirements.data());
    if (result != VK_SUCCESS) return Err(VulkanEncodeError::call_failed("vkGetVideoSessionMemoryRequirementsKHR", result));
    requirements.resize(std::min<std::size_t>(count, requirements.size()));

    std::vector<VkBindVideoSessionMemoryInfoKHR> binds;
    for (const auto& r : requirements) {
        const auto type = decoder::vulkan::lowest_memory_type(device.memory_properties(), r.memoryRequirements.memoryTypeBits, 0);
        if (!type) return Err(VulkanEncodeError::no_memory_type(r.memoryRequirements.memoryTypeBits, 0));
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = r.memoryRequirements.size;
        allocate.memoryTypeIndex = *type;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        result = vk.allocate_memory(handle, &allocate, nullptr, &memory);
        if (result != VK_SUCCESS) return Err(VulkanEncodeError::call_failed("vkAllocateMemory (video session)", result));
        resources.session_memories.push_back(memory);
        VkBindVideoSessionMemoryInfoKHR bind{};
        bind.sType = VK_STRUCTURE_TYPE_BIND_VIDEO_SESSION_MEMORY_INFO_KHR;
        bind.memoryBindIndex = r.memoryBindIndex;
        bind.memory = memory;
        bind.memoryOffset = 0;
        bind.memorySize = r.memoryRequirements.size;
        binds.push_back(bind);
    }
    result = vk.bind_video_session_memory(handle, resources.video_session, static_cast<std::uint32_t>(binds.size()),
                                          binds.data());
    if (result != VK_SUCCESS) return Err(VulkanEncodeError::call_failed("vkBindVideoSessionMemoryKHR", result));
    return {};
}

Result<VkCommandBuffer, VulkanEncodeError> allocate_command_buffer(const VulkanEncodeDevice& device, VkCommandPool pool) {
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    const VkResult result = device.commands().allocate_command_buffers(device.handle(), &info, &buffer);
    if (result != VK_SUCCESS) return Err(VulkanEncodeError::call_failed("vkAllocateCommandBuffers", result));
    return buffer;
}

Result<VkQueryPool, VulkanEncodeError> create_encode_feedback_query_pool(const VulkanEncodeDevice& device,
                                                                         EncodeProfile& profile) {
    VkQueryPoolVideoEncodeFeedbackCreateInfoKHR feedback{};
    feedback.sType = VK_STRUCTURE_TYPE_QUERY_POOL_VIDEO_ENCODE_FEEDBACK_CREATE_INFO_KHR;
    feedback.encodeFeedbackFlags = VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BYTES_WRITTEN_BIT_KHR;
    profile.chain_after_codec(&feedback);
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.pNext = &profile.info;
    info.queryType = VK_QUERY_TYPE_VIDEO_ENCODE_FEEDBACK_KHR;
    info.queryCount = 1;
    VkQueryPool pool = VK_NULL_HANDLE;
    const VkResult result = device.commands().create_query_pool(device.handle(), &info, nullptr, &pool);
    profile.chain_after_codec(nullptr);
    if (result != VK_SUCCESS) return Err(VulkanEncodeError::call_failed("vkCreateQueryPool", result));
    return pool;
}

}  // namespace tavrinel::encoder::vulkan
