#pragma once
// Lists the machine's GPUs and, for each, the queue families that decode H.264, HEVC and AV1. It
// makes its own instance and opens no device; nothing is kept between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "vulkan/vulkan_loader.hpp"
#include "vulkan/vulkan_probe_error.hpp"

namespace tavrinel::decoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::VulkanProbeError;
using ::tavrinel::vulkan::kVulkanLoaderName;

inline constexpr const char* kProbeApplicationName = "tavrinel-decoder-vulkan-probe";

struct VulkanDecodeCapability {
    std::string device_name;  // UTF-8; invalid sequences replaced by U+FFFD
    // The lowest queue family that decodes the codec, none when no family does.
    std::optional<std::uint32_t> h264_family;
    std::optional<std::uint32_t> hevc_family;
    std::optional<std::uint32_t> av1_family;
    std::uint32_t device_type = 0;  // VkPhysicalDeviceType: 4 is a CPU device

    friend bool operator==(const VulkanDecodeCapability&, const VulkanDecodeCapability&) = default;
};

// Every GPU in the instance's order, also those that decode nothing. `loader_name` is the system's
// loader unless a test names another.
Result<std::vector<VulkanDecodeCapability>, VulkanProbeError> probe_vulkan_decode(
    std::string_view loader_name = kVulkanLoaderName);

}  // namespace tavrinel::decoder::vulkan
