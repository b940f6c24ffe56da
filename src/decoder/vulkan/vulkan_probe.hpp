#pragma once
// Lists the machine's GPUs and, for each, the queue families that decode H.264, HEVC and AV1. It
// makes its own instance and opens no device; nothing is kept between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/vulkan_loader.hpp"
#include "decoder/vulkan/vulkan_probe_error.hpp"

namespace tavrinel::decoder::vulkan {

struct VulkanDecodeCapability {
    std::string device_name;  // UTF-8; invalid sequences replaced by U+FFFD
    // The lowest queue family that decodes the codec, none when no family does.
    std::optional<std::uint32_t> h264_family;
    std::optional<std::uint32_t> hevc_family;
    std::optional<std::uint32_t> av1_family;
    std::uint32_t device_type = 0;  // VkPhysicalDeviceType: 4 is a CPU device

    friend bool operator==(const VulkanDecodeCapability&, const VulkanDecodeCapability&) = default;
};

// A GPU as the video probes see it: its name, type and queue families with their video
// operations (decode and encode alike).
struct VulkanVideoDevice {
    std::string device_name;  // UTF-8; invalid sequences replaced by U+FFFD
    std::uint32_t device_type = 0;
    std::vector<QueueFamilyVideo> families;
};

// Every GPU of an instance of its own (announced as `application_name`), which it destroys again.
Result<std::vector<VulkanVideoDevice>, VulkanProbeError> list_video_devices(std::string_view loader_name,
                                                                            const char* application_name);

// The lowest family that offers the operation; none when no family does.
std::optional<std::uint32_t> lowest_video_family(const std::vector<QueueFamilyVideo>& families, std::uint32_t operation);

// Every GPU in the instance's order, also those that decode nothing. `loader_name` is the system's
// loader unless a test names another.
Result<std::vector<VulkanDecodeCapability>, VulkanProbeError> probe_vulkan_decode(
    std::string_view loader_name = kVulkanLoaderName);

}  // namespace tavrinel::decoder::vulkan
