#pragma once
// Vulkan values as the error texts write them: VkResult by its registry name without
// the VK_ prefix, image usage and memory property flags by the names of their set bits, a video
// codec operation by its registry name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrinel::vulkan {

// A VkResult: a signed 32-bit enumeration on every platform.
using VkResultCode = std::int32_t;

// "SUCCESS", "ERROR_OUT_OF_DEVICE_MEMORY", ...; none for a value the registry does not name.
std::optional<std::string_view> vk_result_name(VkResultCode result);
// The name, or the decimal number of a value without one.
std::string vk_result_text(VkResultCode result);

// The set bits in bit order joined by " | ", e.g. "VIDEO_DECODE_DST_KHR | VIDEO_DECODE_DPB_KHR";
// bits without a name are left out, and no bit set writes nothing.
std::string image_usage_names(std::uint32_t usage);
std::string memory_property_names(std::uint32_t properties);
// The same for image usage, then the bits without a name in hexadecimal, or "(empty)" for none.
std::string image_usage_text(std::uint32_t usage);

// One video codec operation by its registry name, e.g. "VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR"
// (the decode and encode operations of H.264, H.265 and AV1); any other value in hexadecimal.
std::string video_codec_operation_text(std::uint32_t operation);

// "0x1a".
std::string hex_text(std::uint32_t value);

}  // namespace tavrinel::vulkan
