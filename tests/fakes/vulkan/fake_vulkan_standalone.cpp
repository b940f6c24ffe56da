// The scripted driver in a process that installs no script: a program the tests do not link
// (the system's ffmpeg) scripts it through its environment.
//   TAVRINEL_SCRIPTED_VULKAN_PROFILE=<name>  the one device the driver offers (standalone_profile)
// A script installed by a test (ScopedFakeVulkan) always wins over the environment.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fakes/vulkan/driver_profiles.hpp"
#include "fakes/vulkan/fake_vulkan_state.hpp"
#include "fakes/vulkan/standalone_profiles.hpp"

namespace tavrinel::fakes::vulkan {

std::optional<FakePhysicalDevice> standalone_profile(std::string_view name) {
    constexpr std::string_view kDecodeOnly = ":decode";
    const bool decode_only =
        name.size() > kDecodeOnly.size() && name.substr(name.size() - kDecodeOnly.size()) == kDecodeOnly;
    auto device = profile_by_name(decode_only ? name.substr(0, name.size() - kDecodeOnly.size()) : name);
    if (!device || !decode_only) return device;
    for (FakeQueueFamily& family : device->queue_families) {
        if ((family.flags & VK_QUEUE_VIDEO_ENCODE_BIT_KHR) != 0) {
            family.flags &= ~VkQueueFlags{VK_QUEUE_VIDEO_ENCODE_BIT_KHR};
            family.video_operations = 0;
        }
    }
    std::erase_if(device->codecs, [](const FakeCodecSupport& c) { return is_encode_operation(c.operation); });
    std::erase_if(device->extensions, [](const std::string& e) { return e.find("video_encode") != std::string::npos; });
    return device;
}

void script_from_environment(DriverState& state) {
    if (!state.script.empty()) return;
    const char* name = std::getenv("TAVRINEL_SCRIPTED_VULKAN_PROFILE");
    if (name == nullptr) return;
    if (auto device = standalone_profile(name)) {
        state.script = {std::move(*device)};
        state.from_environment = true;
    }
}

}  // namespace tavrinel::fakes::vulkan
