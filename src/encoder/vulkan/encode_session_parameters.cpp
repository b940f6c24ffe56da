#include "encoder/vulkan/encode_session_parameters.hpp"

#include "encoder/vulkan/encode_resources.hpp"

namespace tavrinel::encoder::vulkan {

using ::tavrinel::vulkan::create_session_parameters;
using ::tavrinel::vulkan::H264ParameterSets;
using ::tavrinel::vulkan::H265ParameterSets;

namespace {

// Parameter sets are a few hundred bytes; a larger answer is not taken on trust.
constexpr std::size_t kMaxParameterBytes = 1 << 20;

Result<VkVideoSessionParametersKHR, VulkanEncodeError> create_with(const VulkanEncodeDevice& device, VkVideoSessionKHR session,
                                                                    const void* codec_info) {
    return create_session_parameters<VulkanEncodeError>(context_of(device), session, codec_info);
}

}  // namespace

Result<VkVideoSessionParametersKHR, VulkanEncodeError> create_encode_session_parameters(const VulkanEncodeDevice& device,
                                                                                         VkVideoSessionKHR session,
                                                                                         const H264StdParameters& sets) {
    const H264ParameterSets<VkVideoEncodeH264SessionParametersAddInfoKHR, VkVideoEncodeH264SessionParametersCreateInfoKHR>
        h264(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_ADD_INFO_KHR,
             VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR, &sets.sps, &sets.pps);
    return create_with(device, session, &h264.create);
}

Result<VkVideoSessionParametersKHR, VulkanEncodeError> create_encode_session_parameters(const VulkanEncodeDevice& device,
                                                                                         VkVideoSessionKHR session,
                                                                                         const HevcStdParameters& sets) {
    const H265ParameterSets<VkVideoEncodeH265SessionParametersAddInfoKHR, VkVideoEncodeH265SessionParametersCreateInfoKHR>
        h265(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_ADD_INFO_KHR,
             VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR, &sets.vps, &sets.sps, &sets.pps);
    return create_with(device, session, &h265.create);
}

Result<VkVideoSessionParametersKHR, VulkanEncodeError> create_encode_session_parameters(const VulkanEncodeDevice& device,
                                                                                         VkVideoSessionKHR session,
                                                                                         const Av1StdParameters& sets) {
    VkVideoEncodeAV1SessionParametersCreateInfoKHR av1{};
    av1.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR;
    av1.pStdSequenceHeader = &sets.sequence_header;
    av1.stdOperatingPointCount = 1;
    av1.pStdOperatingPoints = &sets.operating_point;
    return create_with(device, session, &av1);
}

Result<std::vector<std::uint8_t>, VulkanEncodeError> read_encoded_session_parameters(
    const VulkanEncodeDevice& device, VkVideoSessionParametersKHR parameters, EncodeCodec codec) {
    VkVideoEncodeH264SessionParametersGetInfoKHR h264{};
    h264.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_GET_INFO_KHR;
    h264.writeStdSPS = VK_TRUE;
    h264.writeStdPPS = VK_TRUE;
    VkVideoEncodeH265SessionParametersGetInfoKHR h265{};
    h265.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_GET_INFO_KHR;
    h265.writeStdVPS = VK_TRUE;
    h265.writeStdSPS = VK_TRUE;
    h265.writeStdPPS = VK_TRUE;
    VkVideoEncodeSessionParametersGetInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_GET_INFO_KHR;
    info.videoSessionParameters = parameters;
    if (codec == EncodeCodec::H264) info.pNext = &h264;
    if (codec == EncodeCodec::Hevc) info.pNext = &h265;
    const auto get = device.commands().get_encoded_video_session_parameters;
    std::size_t size = 0;
    get(device.handle(), &info, nullptr, &size, nullptr);
    if (size > kMaxParameterBytes) {
        return Err(VulkanError::call_failed("vkGetEncodedVideoSessionParametersKHR", VK_ERROR_OUT_OF_HOST_MEMORY));
    }
    std::vector<std::uint8_t> bytes(size);
    const VkResult result = get(device.handle(), &info, nullptr, &size, bytes.data());
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkGetEncodedVideoSessionParametersKHR", result));
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

}  // namespace tavrinel::encoder::vulkan
