#pragma once
// The session parameters object of a Vulkan encode session, made from the codec's Std parameter
// sets, and the encoded form the driver writes of them (the parameter-set NAL units of H.264 and
// HEVC, the sequence header OBU of AV1), which every packet carries in front of its frame.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "encoder/vulkan/encode_device.hpp"
#include "encoder/vulkan/encode_std_parameters.hpp"

namespace tavrinel::encoder::vulkan {

// CallFailed "vkCreateVideoSessionParametersKHR".
Result<VkVideoSessionParametersKHR, VulkanEncodeError> create_encode_session_parameters(const VulkanEncodeDevice& device,
                                                                                         VkVideoSessionKHR session,
                                                                                         const H264StdParameters& sets);
Result<VkVideoSessionParametersKHR, VulkanEncodeError> create_encode_session_parameters(const VulkanEncodeDevice& device,
                                                                                         VkVideoSessionKHR session,
                                                                                         const HevcStdParameters& sets);
Result<VkVideoSessionParametersKHR, VulkanEncodeError> create_encode_session_parameters(const VulkanEncodeDevice& device,
                                                                                         VkVideoSessionKHR session,
                                                                                         const Av1StdParameters& sets);

// Every parameter set of the object, ids 0. CallFailed "vkGetEncodedVideoSessionParametersKHR".
Result<std::vector<std::uint8_t>, VulkanEncodeError> read_encoded_session_parameters(
    const VulkanEncodeDevice& device, VkVideoSessionParametersKHR parameters, EncodeCodec codec);

}  // namespace tavrinel::encoder::vulkan
