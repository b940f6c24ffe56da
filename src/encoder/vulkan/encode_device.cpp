#include "encoder/vulkan/encode_device.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "vulkan/command_lookup.hpp"
#include "vulkan/physical_devices.hpp"
#include "vulkan/video_objects.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

// The lowest family that encodes the operation and takes copies, else the lowest that encodes
// with the family that does the copies.
std::optional<EncodeQueueChoice> encode_families(const VulkanInstance& instance, VkPhysicalDevice device,
                                                 VkVideoCodecOperationFlagBitsKHR operation) {
    const auto families = query_queue_families(instance, device);
    std::optional<std::uint32_t> first;
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].video_operations & operation) != operation) continue;
        if ((families[i].flags & kCopyCapableQueue) != 0) return EncodeQueueChoice{device, i, i};
        if (!first) first = i;
    }
    if (!first) return std::nullopt;
    const std::optional<std::uint32_t> copy = copy_family_for(families, *first);
    if (!copy) return std::nullopt;
    return EncodeQueueChoice{device, *first, *copy};
}

const char* load_commands(PFN_vkGetDeviceProcAddr get, VkDevice device, VulkanEncodeDeviceCommands& c) {
    CommandLookup load(get, device);
    load_video_device_commands(load, c);
    load(c.get_encoded_video_session_parameters, "vkGetEncodedVideoSessionParametersKHR");
    load(c.cmd_copy_buffer_to_image, "vkCmdCopyBufferToImage");
    load(c.cmd_fill_buffer, "vkCmdFillBuffer");
    load(c.cmd_encode_video, "vkCmdEncodeVideoKHR");
    load(c.create_query_pool, "vkCreateQueryPool");
    load(c.destroy_query_pool, "vkDestroyQueryPool");
    load(c.cmd_reset_query_pool, "vkCmdResetQueryPool");
    load(c.cmd_begin_query, "vkCmdBeginQuery");
    load(c.cmd_end_query, "vkCmdEndQuery");
    load(c.get_query_pool_results, "vkGetQueryPoolResults");
    return load.missing();
}

bool offers_av1_encode(const VulkanInstance& instance, VkPhysicalDevice device) {
    VkPhysicalDeviceVideoEncodeAV1FeaturesKHR av1{};
    av1.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_ENCODE_AV1_FEATURES_KHR;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &av1;
    instance.commands().get_physical_device_features2(device, &features);
    return av1.videoEncodeAV1 == VK_TRUE;
}

}  // namespace

VkVideoCodecOperationFlagBitsKHR encode_operation(EncodeCodec codec) {
    switch (codec) {
        case EncodeCodec::H264: return VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR;
        case EncodeCodec::Hevc: return VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR;
        case EncodeCodec::Av1: return VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR;
    }
    return VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR;
}

Result<std::shared_ptr<const VulkanInstance>, VulkanEncodeError> create_encode_instance(std::string_view loader_name,
                                                                                       const char* application_name) {
    auto loader = VulkanLoader::load(loader_name);
    if (!loader) return Err(VulkanError::loader(loader.error().reason(), loader.error().system_code()));
    auto instance = VulkanInstance::create(loader.value(), application_name);
    if (!instance) return Err(instance.error());
    return instance.value();
}

Result<EncodeQueueChoice, VulkanEncodeError> select_encode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation) {
    auto devices = enumerate_physical_devices(instance);
    if (!devices) return Err(devices.error());
    for (VkPhysicalDevice device : devices.value()) {
        const auto choice = encode_families(instance, device, operation);
        if (choice && offers_synchronization2(instance, device)) return *choice;
    }
    return Err(VulkanEncodeError::no_encode_queue());
}

EncodeProfile::EncodeProfile(EncodeCodec c) : codec(c) {
    h264.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PROFILE_INFO_KHR;
    h264.stdProfileIdc = STD_VIDEO_H264_PROFILE_IDC_BASELINE;
    h265.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PROFILE_INFO_KHR;
    h265.stdProfileIdc = STD_VIDEO_H265_PROFILE_IDC_MAIN;
    av1.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PROFILE_INFO_KHR;
    av1.stdProfile = STD_VIDEO_AV1_PROFILE_MAIN;
    info.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR;
    info.videoCodecOperation = encode_operation(codec);
    info.chromaSubsampling = VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR;
    info.lumaBitDepth = VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR;
    info.chromaBitDepth = VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR;
    switch (codec) {
        case EncodeCodec::H264: info.pNext = &h264; break;
        case EncodeCodec::Hevc: info.pNext = &h265; break;
        case EncodeCodec::Av1: info.pNext = &av1; break;
    }
    list.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR;
    list.profileCount = 1;
    list.pProfiles = &info;
}

void EncodeProfile::chain_after_codec(const void* next) {
    h264.pNext = next;
    h265.pNext = next;
    av1.pNext = next;
}

Result<EncodeCapabilities, VulkanEncodeError> query_encode_capabilities(const VulkanInstance& instance,
                                                                        VkPhysicalDevice device,
                                                                        const EncodeProfile& profile) {
    VkVideoEncodeCapabilitiesKHR encode{};
    encode.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_CAPABILITIES_KHR;
    VkVideoEncodeH264CapabilitiesKHR h264{};
    h264.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_CAPABILITIES_KHR;
    h264.pNext = &encode;
    VkVideoEncodeH265CapabilitiesKHR h265{};
    h265.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_CAPABILITIES_KHR;
    h265.pNext = &encode;
    VkVideoEncodeAV1CapabilitiesKHR av1{};
    av1.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_CAPABILITIES_KHR;
    av1.pNext = &encode;
    VkVideoCapabilitiesKHR caps{};
    caps.sType = VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR;
    switch (profile.codec) {
        case EncodeCodec::H264: caps.pNext = &h264; break;
        case EncodeCodec::Hevc: caps.pNext = &h265; break;
        case EncodeCodec::Av1: caps.pNext = &av1; break;
    }
    const VkResult result = instance.commands().get_physical_device_video_capabilities(device, &profile.info, &caps);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkGetPhysicalDeviceVideoCapabilitiesKHR", result));
    if (caps.minCodedExtent.width % 16 != 0 || caps.minCodedExtent.height % 16 != 0) {
        return Err(VulkanEncodeError::min_extent_not_aligned(caps.minCodedExtent.width, caps.minCodedExtent.height));
    }
    EncodeCapabilities out;
    out.min_coded_extent = caps.minCodedExtent;
    out.max_coded_extent = caps.maxCodedExtent;
    out.granularity = caps.pictureAccessGranularity;
    out.input_granularity = encode.encodeInputPictureGranularity;
    out.feedback_flags = encode.supportedEncodeFeedbackFlags;
    out.max_bitrate = encode.maxBitrate;
    out.bitstream_size_alignment = caps.minBitstreamBufferSizeAlignment;
    out.std_header_version = caps.stdHeaderVersion;
    out.max_dpb_slots = caps.maxDpbSlots;
    out.max_active_references = caps.maxActiveReferencePictures;
    std::uint32_t codec_references = 0;
    switch (profile.codec) {
        case EncodeCodec::H264:
            codec_references = h264.maxPPictureL0ReferenceCount;
            out.max_level = h264.maxLevelIdc;
            break;
        case EncodeCodec::Hevc:
            codec_references = h265.maxPPictureL0ReferenceCount;
            out.max_level = h265.maxLevelIdc;
            out.h265_ctb_sizes = h265.ctbSizes;
            out.h265_transform_block_sizes = h265.transformBlockSizes;
            break;
        case EncodeCodec::Av1:
            codec_references = av1.maxSingleReferenceCount;
            out.max_level = av1.maxLevel;
            break;
    }
    out.inter_allowed = caps.maxActiveReferencePictures != 0 && codec_references != 0 && out.max_dpb_slots >= 2;
    out.cbr_supported = (encode.rateControlModes & VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR) != 0;
    return out;
}

Result<EncodePictureFormat, VulkanEncodeError> query_encode_format(const VulkanInstance& instance, VkPhysicalDevice device,
                                                        const EncodeProfile& profile, VkImageUsageFlags usage) {
    VkPhysicalDeviceVideoFormatInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_FORMAT_INFO_KHR;
    info.pNext = &profile.list;
    info.imageUsage = usage;
    const auto& vk = instance.commands();
    std::uint32_t count = 0;
    vk.get_physical_device_video_format_properties(device, &info, &count, nullptr);
    std::vector<VkVideoFormatPropertiesKHR> formats(count);
    for (auto& f : formats) {
        f = VkVideoFormatPropertiesKHR{};
        f.sType = VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR;
    }
    const VkResult result = vk.get_physical_device_video_format_properties(device, &info, &count, formats.data());
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkGetPhysicalDeviceVideoFormatPropertiesKHR", result));
    if (count == 0 || formats.empty()) return Err(VulkanEncodeError::no_image_format(usage));
    return EncodePictureFormat{formats[0].format, formats[0].imageCreateFlags, formats[0].imageTiling};
}

Result<std::unique_ptr<VulkanEncodeDevice>, VulkanEncodeError> VulkanEncodeDevice::create(std::shared_ptr<const VulkanInstance> instance,
                                                                               const EncodeQueueChoice& choice, EncodeCodec codec) {
    const auto& vk = instance->commands();
    const char* const required[] = {kEncodeDeviceExtensions[0], kEncodeDeviceExtensions[1],
                                    kEncodeDeviceExtensions[2 + static_cast<int>(codec)]};
    const std::vector<const char*> extensions =
        offered_extensions(*instance, choice.physical_device, kEncodeDeviceExtensions, required);
    // An AV1 session needs the AV1 encode feature enabled; it is asked for where the GPU offers it.
    VkPhysicalDeviceVideoEncodeAV1FeaturesKHR av1{};
    av1.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_ENCODE_AV1_FEATURES_KHR;
    av1.videoEncodeAV1 = VK_TRUE;
    const bool av1_enabled = std::any_of(extensions.begin(), extensions.end(), [](const char* name) {
        return std::string_view(name) == "VK_KHR_video_encode_av1";
    });
    const bool with_av1 = av1_enabled && offers_av1_encode(*instance, choice.physical_device);
    VkDevice handle = VK_NULL_HANDLE;
    const std::uint32_t families[] = {choice.queue_family, choice.copy_family};
    const VkResult result =
        create_video_device(vk, choice.physical_device, families, extensions, with_av1 ? &av1 : nullptr, handle);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateDevice", result));
    std::unique_ptr<VulkanEncodeDevice> device(new VulkanEncodeDevice());
    if (const char* missing = load_commands(vk.get_device_proc_addr, handle, device->commands_)) {
        if (device->commands_.destroy_device != nullptr) device->commands_.destroy_device(handle, nullptr);
        return Err(VulkanError::command_unavailable(missing));
    }
    device->instance_ = std::move(instance);
    device->device_ = handle;
    device->queue_family_ = choice.queue_family;
    device->commands_.get_device_queue(handle, choice.queue_family, 0, &device->queue_);
    device->copy_family_ = choice.copy_family;
    device->copy_queue_ = device->queue_;
    if (choice.copy_family != choice.queue_family) {
        device->commands_.get_device_queue(handle, choice.copy_family, 0, &device->copy_queue_);
    }
    vk.get_physical_device_memory_properties(choice.physical_device, &device->memory_properties_);
    return device;
}

VulkanEncodeDevice::~VulkanEncodeDevice() {
    if (device_ != VK_NULL_HANDLE) commands_.destroy_device(device_, nullptr);
}

}  // namespace tavrinel::encoder::vulkan
