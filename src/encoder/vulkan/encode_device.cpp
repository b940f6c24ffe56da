#include "encoder/vulkan/encode_device.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/fault.hpp"
#include "vulkan/capability_chain.hpp"
#include "vulkan/command_lookup.hpp"

namespace tavrinel::encoder::vulkan {

using ::tavrinel::vulkan::CommandLookup;
using ::tavrinel::vulkan::open_vulkan_instance;
using ::tavrinel::vulkan::select_video_queue;

namespace {

using ::tavrinel::vulkan::CapabilityChain;
using ::tavrinel::vulkan::query_capability_chain;

// The encoder's own commands, behind the shared video commands.
void load_encode_commands(CommandLookup<PFN_vkGetDeviceProcAddr, VkDevice>& load, VulkanEncodeDeviceCommands& c) {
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

std::optional<EncodeCodec> encode_codec_of(Codec codec) {
    switch (codec) {
        case Codec::H264: return EncodeCodec::H264;
        case Codec::Hevc: return EncodeCodec::Hevc;
        case Codec::Av1: return EncodeCodec::Av1;
        default: return std::nullopt;
    }
}

Codec codec_of(EncodeCodec codec) {
    switch (codec) {
        case EncodeCodec::H264: return Codec::H264;
        case EncodeCodec::Hevc: return Codec::Hevc;
        case EncodeCodec::Av1: return Codec::Av1;
    }
    raise_fault("EncodeCodec outside its values");
}

const char* encode_codec_extension(EncodeCodec codec) {
    switch (codec) {
        case EncodeCodec::H264: return "VK_KHR_video_encode_h264";
        case EncodeCodec::Hevc: return "VK_KHR_video_encode_h265";
        case EncodeCodec::Av1: return "VK_KHR_video_encode_av1";
    }
    raise_fault("EncodeCodec outside its values");
}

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
    auto instance = open_vulkan_instance(loader_name, application_name);
    if (!instance) return Err(instance.error());
    return instance.value();
}

Result<EncodeQueueChoice, VulkanEncodeError> select_encode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation) {
    // The source pictures are always uploaded, so the encoder always needs a family for copies.
    auto choice = select_video_queue(instance, {operation, true});
    if (!choice) return Err(choice.error());
    if (!choice.value()) return Err(VulkanEncodeError::no_encode_queue(operation));
    return *choice.value();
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
    CapabilityChain<VkVideoEncodeCapabilitiesKHR, VkVideoEncodeH264CapabilitiesKHR, VkVideoEncodeH265CapabilitiesKHR,
                    VkVideoEncodeAV1CapabilitiesKHR>
        chain(VK_STRUCTURE_TYPE_VIDEO_ENCODE_CAPABILITIES_KHR, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_CAPABILITIES_KHR,
              VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_CAPABILITIES_KHR, VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_CAPABILITIES_KHR);
    void* codec = nullptr;
    switch (profile.codec) {
        case EncodeCodec::H264: codec = &chain.h264; break;
        case EncodeCodec::Hevc: codec = &chain.h265; break;
        case EncodeCodec::Av1: codec = &chain.av1; break;
    }
    if (auto queried = query_capability_chain(instance, device, profile.info, chain, codec); !queried) {
        return Err(queried.error());
    }
    const VkVideoEncodeCapabilitiesKHR& encode = chain.operation;
    const VkVideoEncodeH264CapabilitiesKHR& h264 = chain.h264;
    const VkVideoEncodeH265CapabilitiesKHR& h265 = chain.h265;
    const VkVideoEncodeAV1CapabilitiesKHR& av1 = chain.av1;
    const VkVideoCapabilitiesKHR& caps = chain.caps;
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
    const char* const required[] = {kEncodeDeviceExtensions[0], kEncodeDeviceExtensions[1],
                                    encode_codec_extension(codec)};
    // An AV1 session needs the AV1 encode feature enabled; it is asked for where the GPU offers it.
    VkPhysicalDeviceVideoEncodeAV1FeaturesKHR av1{};
    av1.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_ENCODE_AV1_FEATURES_KHR;
    av1.videoEncodeAV1 = VK_TRUE;
    const auto features = [&](const std::vector<const char*>& extensions) -> void* {
        const bool av1_enabled = std::any_of(extensions.begin(), extensions.end(), [](const char* name) {
            return std::string_view(name) == "VK_KHR_video_encode_av1";
        });
        return av1_enabled && offers_av1_encode(*instance, choice.physical_device) ? &av1 : nullptr;
    };
    std::unique_ptr<VulkanEncodeDevice> device(new VulkanEncodeDevice());
    VulkanEncodeDeviceCommands& c = device->commands_;
    const auto opened = device->open(instance, choice, {kEncodeDeviceExtensions, required, features}, c,
                                     [&](DeviceLookup& load) { load_encode_commands(load, c); });
    if (!opened) return Err(opened.error());
    return device;
}

}  // namespace tavrinel::encoder::vulkan
