#pragma once
// Physical devices shaped after what the drivers users have report: their queue families, video
// capabilities and memory types, each value with the source it was taken from beside it in
// driver_profiles.cpp. Tests run the decoder and the encoder on each, so a driver less kind than
// the hand-written video_gpu()/encode_gpu() scripts shows the faults users would meet.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/vulkan/fake_vulkan_driver.hpp"

namespace tavrinel::fakes::vulkan {

// An AMD GPU under Mesa's RADV, VCN 4 generation (RDNA3): video-only decode and encode families,
// decoded pictures distinct from the DPB, HEVC encode with 64-pixel CTBs only.
FakePhysicalDevice radv_profile();
// An Intel GPU under Mesa's ANV, Xe-HPG generation (Arc A-series): video-only decode and encode
// families, decoded pictures coinciding with the DPB, no AV1 encode.
FakePhysicalDevice anv_profile();
// An NVIDIA GPU under its proprietary driver: video families that also take copies, decoded
// pictures coinciding with the DPB.
FakePhysicalDevice nvidia_profile();

// The profile of that name: "radv", "anv" or "nvidia"; nothing for any other name.
std::optional<FakePhysicalDevice> profile_by_name(std::string_view name);

// The names profile_by_name knows, in a fixed order.
std::vector<std::string> profile_names();

}  // namespace tavrinel::fakes::vulkan
