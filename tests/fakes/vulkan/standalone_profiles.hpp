#pragma once
// The devices a process without a script can ask the driver for by name
// (TAVRINEL_SCRIPTED_VULKAN_PROFILE; fake_vulkan_standalone.cpp).

#include <optional>
#include <string_view>

#include "fakes/vulkan/fake_vulkan_driver.hpp"

namespace tavrinel::fakes::vulkan {

// A profile of profile_by_name, or one with ":decode" behind its name: the same device without
// its encode families, codecs and extensions. ffmpeg 7.1 asks a device that also encodes for
// decoded pictures usable as encode sources, without VK_KHR_video_maintenance1 (a usage of the
// other operation, which no profile lists for decode).
std::optional<FakePhysicalDevice> standalone_profile(std::string_view name);

}  // namespace tavrinel::fakes::vulkan
