#pragma once
// Lists the machine's GPUs with their queue families and video operations, for the decode and
// encode probes. It makes its own instance and opens no device; nothing is kept between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "vulkan/physical_devices.hpp"
#include "vulkan/vulkan_loader.hpp"
#include "vulkan/vulkan_probe_error.hpp"

namespace tavrinel::vulkan {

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

}  // namespace tavrinel::vulkan
