#pragma once
// Lists the machine's GPUs and, for each, the first queue families that encode H.264 and HEVC.
// It makes its own instance and opens no device; nothing is kept between calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "encoder/vulkan/vulkan_encode_error.hpp"
#include "vulkan/vulkan_loader.hpp"
#include "vulkan/vulkan_probe_error.hpp"

namespace tavrinel::encoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::VulkanProbeError;
using ::tavrinel::vulkan::kVulkanLoaderName;

struct VulkanEncodeCapability {
    std::string name;  // UTF-8; invalid sequences replaced by U+FFFD
    bool h264_supported = false;
    std::uint32_t h264_queue_family = 0;  // meaningful when h264_supported
    bool h265_supported = false;
    std::uint32_t h265_queue_family = 0;  // meaningful when h265_supported
    std::uint32_t device_type = 0;        // VkPhysicalDeviceType

    friend bool operator==(const VulkanEncodeCapability&, const VulkanEncodeCapability&) = default;
};

// Every GPU in the instance's order, also those that encode nothing. The error is the shared
// probe's: the loader, the instance or the listing of GPUs failed.
Result<std::vector<VulkanEncodeCapability>, VulkanProbeError> probe_vulkan_encode(
    std::string_view loader_name = kVulkanLoaderName);

}  // namespace tavrinel::encoder::vulkan
