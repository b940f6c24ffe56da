#pragma once
// The device objects the Vulkan Video decoder and encoder both make, in one form for either
// backend's error (`Error`, made from the VulkanError of the failed step): picture images with
// their memory and a view, host-visible buffers, the video session's memory, session parameters
// (and the H.264 and H.265 parameter sets' create info) and the command pool. Each answers all it made or the error, having
// destroyed what it had made before the failing step (the session memory excepted: see there).

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "vulkan/memory_binding.hpp"
#include "vulkan/video_device_commands.hpp"
#include "vulkan/vulkan_instance.hpp"

namespace tavrinel::vulkan {

// The memory a picture image and a host buffer take.
inline constexpr VkMemoryPropertyFlags kImageMemoryFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
inline constexpr VkMemoryPropertyFlags kBufferMemoryFlags =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// The create flags a picture image asks for, of those the driver reported for its format: views
// of another format and usages the format itself lacks.
inline constexpr VkImageCreateFlags kPictureCreateFlags =
    VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT | VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;

struct ImageWithMemory {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

struct BufferWithMemory {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    // The property flags of the memory's type.
    VkMemoryPropertyFlags memory_flags = 0;
};

// Where the device and the objects made on it live.
struct VideoDeviceContext {
    const VideoDeviceCommands& vk;
    VkDevice device;
    const VkPhysicalDeviceMemoryProperties& memory;
};

// Memory of the lowest fitting type for a new image or buffer, bound at offset 0; the object is
// destroyed again when that fails.
template <class Error, class Handle, class GetRequirements, class Bind, class Destroy>
Result<VkDeviceMemory, Error> back_with_memory(const VideoDeviceContext& d, Handle object, const MemoryNeed& need,
                                               const char* allocate_call, const char* bind_call,
                                               GetRequirements get_requirements, Bind bind, Destroy destroy,
                                               VkMemoryPropertyFlags* flags = nullptr) {
    VkMemoryRequirements requirements{};
    get_requirements(d.device, object, &requirements);
    auto memory = allocate_and_bind<Error>(d.vk, d.device, d.memory, requirements, need, allocate_call, bind_call,
                                           [&](VkDeviceMemory m) { return bind(d.device, object, m, 0); }, flags);
    if (!memory) destroy(d.device, object, nullptr);
    return memory;
}

// What a picture image is made as: a 2D image of `layers` layers for the profiles named, in
// device-local memory, and its view over every layer.
struct PictureImageInfo {
    const VkVideoProfileListInfoKHR* profiles = nullptr;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageCreateFlags flags = 0;
    VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL;
    VkImageUsageFlags usage = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t layers = 1;
    VkImageViewType view_type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
};

template <class Error>
Result<ImageWithMemory, Error> create_picture_image(const VideoDeviceContext& d, const PictureImageInfo& p) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.pNext = p.profiles;
    info.flags = p.flags;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = p.format;
    info.extent = {p.width, p.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = p.layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = p.tiling;
    info.usage = p.usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    ImageWithMemory made;
    VkResult result = d.vk.create_image(d.device, &info, nullptr, &made.image);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateImage", result));

    auto memory = back_with_memory<Error>(d, made.image, kImageMemoryFlags, "vkAllocateMemory (image)",
                                          "vkBindImageMemory", d.vk.get_image_memory_requirements,
                                          d.vk.bind_image_memory, d.vk.destroy_image);
    if (!memory) return Err(memory.error());
    made.memory = memory.value();

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = made.image;
    view.viewType = p.view_type;
    view.format = p.format;
    view.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, p.layers};
    result = d.vk.create_image_view(d.device, &view, nullptr, &made.view);
    if (result != VK_SUCCESS) {
        d.vk.destroy_image(d.device, made.image, nullptr);
        d.vk.free_memory(d.device, made.memory, nullptr);
        return Err(VulkanError::call_failed("vkCreateImageView", result));
    }
    return made;
}

// A buffer in host-visible memory: host-coherent, or as `need` asks (kReadBackMemory for one the
// host reads). One the video session reads or writes names its profiles (a video usage requires
// them); others pass none.
template <class Error>
Result<BufferWithMemory, Error> create_host_buffer(const VideoDeviceContext& d, VkDeviceSize size,
                                                   VkBufferUsageFlags usage, const VkVideoProfileListInfoKHR* profiles,
                                                   const MemoryNeed& need = kBufferMemoryFlags) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.pNext = profiles;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    BufferWithMemory made;
    made.size = size;
    const VkResult result = d.vk.create_buffer(d.device, &info, nullptr, &made.buffer);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateBuffer", result));

    auto memory = back_with_memory<Error>(d, made.buffer, need, "vkAllocateMemory (buffer)", "vkBindBufferMemory",
                                          d.vk.get_buffer_memory_requirements, d.vk.bind_buffer_memory,
                                          d.vk.destroy_buffer, &made.memory_flags);
    if (!memory) return Err(memory.error());
    made.memory = memory.value();
    return made;
}

// Memory for every binding the video session reports, each in the lowest type its bits allow,
// bound in one call. The allocations are appended to `memories` as they are made, so that on a
// failure the caller frees those made so far with the session.
template <class Error>
Status<Error> bind_video_session_memory(const VideoDeviceContext& d, VkVideoSessionKHR session,
                                        std::vector<VkDeviceMemory>& memories) {
    std::uint32_t count = 0;
    (void)d.vk.get_video_session_memory_requirements(d.device, session, &count, nullptr);
    VkVideoSessionMemoryRequirementsKHR blank{};
    blank.sType = VK_STRUCTURE_TYPE_VIDEO_SESSION_MEMORY_REQUIREMENTS_KHR;
    std::vector<VkVideoSessionMemoryRequirementsKHR> requirements(count, blank);
    VkResult result = d.vk.get_video_session_memory_requirements(d.device, session, &count, requirements.data());
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkGetVideoSessionMemoryRequirementsKHR", result));
    requirements.resize(std::min<std::size_t>(count, requirements.size()));

    std::vector<VkBindVideoSessionMemoryInfoKHR> binds;
    for (const VkVideoSessionMemoryRequirementsKHR& requirement : requirements) {
        const VkMemoryRequirements& r = requirement.memoryRequirements;
        const auto type = lowest_memory_type(d.memory, r.memoryTypeBits, 0);
        if (!type) return Err(VulkanError::no_memory_type(r.memoryTypeBits, 0));
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = r.size;
        allocate.memoryTypeIndex = *type;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        result = d.vk.allocate_memory(d.device, &allocate, nullptr, &memory);
        if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkAllocateMemory (video session)", result));
        memories.push_back(memory);
        VkBindVideoSessionMemoryInfoKHR bind{};
        bind.sType = VK_STRUCTURE_TYPE_BIND_VIDEO_SESSION_MEMORY_INFO_KHR;
        bind.memoryBindIndex = requirement.memoryBindIndex;
        bind.memory = memory;
        bind.memoryOffset = 0;
        bind.memorySize = r.size;
        binds.push_back(bind);
    }
    result = d.vk.bind_video_session_memory(d.device, session, static_cast<std::uint32_t>(binds.size()), binds.data());
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkBindVideoSessionMemoryKHR", result));
    return {};
}

// The session's parameters object with the codec's create info (and its parameter sets) chained.
template <class Error>
Result<VkVideoSessionParametersKHR, Error> create_session_parameters(const VideoDeviceContext& d,
                                                                     VkVideoSessionKHR session, const void* codec_info) {
    VkVideoSessionParametersCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_VIDEO_SESSION_PARAMETERS_CREATE_INFO_KHR;
    info.pNext = codec_info;
    info.flags = 0;
    info.videoSessionParametersTemplate = VK_NULL_HANDLE;
    info.videoSession = session;
    VkVideoSessionParametersKHR parameters = VK_NULL_HANDLE;
    const VkResult result = d.vk.create_video_session_parameters(d.device, &info, nullptr, &parameters);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateVideoSessionParametersKHR", result));
    return parameters;
}

// The codec create info of session parameters holding one SPS and one PPS (H.264), or one VPS,
// SPS and PPS (H.265): `Add` and `Create` are the decode or the encode operation's structures,
// whose members are the same. Linked in place, so neither copied nor moved.
template <class Add, class Create>
struct H264ParameterSets {
    H264ParameterSets(VkStructureType add_type, VkStructureType create_type, const StdVideoH264SequenceParameterSet* sps,
                      const StdVideoH264PictureParameterSet* pps) {
        add.sType = add_type;
        add.stdSPSCount = 1;
        add.pStdSPSs = sps;
        add.stdPPSCount = 1;
        add.pStdPPSs = pps;
        create.sType = create_type;
        create.maxStdSPSCount = 1;
        create.maxStdPPSCount = 1;
        create.pParametersAddInfo = &add;
    }
    H264ParameterSets(const H264ParameterSets&) = delete;
    H264ParameterSets& operator=(const H264ParameterSets&) = delete;

    Add add{};
    Create create{};
};

template <class Add, class Create>
struct H265ParameterSets {
    H265ParameterSets(VkStructureType add_type, VkStructureType create_type, const StdVideoH265VideoParameterSet* vps,
                      const StdVideoH265SequenceParameterSet* sps, const StdVideoH265PictureParameterSet* pps) {
        add.sType = add_type;
        add.stdVPSCount = 1;
        add.pStdVPSs = vps;
        add.stdSPSCount = 1;
        add.pStdSPSs = sps;
        add.stdPPSCount = 1;
        add.pStdPPSs = pps;
        create.sType = create_type;
        create.maxStdVPSCount = 1;
        create.maxStdSPSCount = 1;
        create.maxStdPPSCount = 1;
        create.pParametersAddInfo = &add;
    }
    H265ParameterSets(const H265ParameterSets&) = delete;
    H265ParameterSets& operator=(const H265ParameterSets&) = delete;

    Add add{};
    Create create{};
};

// A command pool on the family whose one command buffer is reset before each recording.
template <class Error>
Result<VkCommandPool, Error> create_command_pool(const VideoDeviceContext& d, std::uint32_t family) {
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = family;
    VkCommandPool pool = VK_NULL_HANDLE;
    const VkResult result = d.vk.create_command_pool(d.device, &info, nullptr, &pool);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateCommandPool", result));
    return pool;
}

// Resets the command buffer and begins it for one submission. CallFailed "vkResetCommandBuffer" or
// "vkBeginCommandBuffer".
inline Status<VulkanError> begin_one_time_commands(const VideoDeviceCommands& vk, VkCommandBuffer command_buffer) {
    VkResult result = vk.reset_command_buffer(command_buffer, 0);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkResetCommandBuffer", result));
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    result = vk.begin_command_buffer(command_buffer, &begin);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkBeginCommandBuffer", result));
    return {};
}

// One primary command buffer from the pool.
template <class Error>
Result<VkCommandBuffer, Error> allocate_primary_command_buffer(const VideoDeviceContext& d, VkCommandPool pool) {
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    const VkResult result = d.vk.allocate_command_buffers(d.device, &info, &command_buffer);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkAllocateCommandBuffers", result));
    return command_buffer;
}

}  // namespace tavrinel::vulkan
