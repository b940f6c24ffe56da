// The scripted driver in a process that installs no script: a program the tests do not link
// (the system's ffmpeg) scripts it through its environment.
//   TAVRINEL_SCRIPTED_VULKAN_PROFILE=<name>  the one device the driver offers (see scripted_profile)
// A script installed by a test (ScopedFakeVulkan) always wins over the environment.

#include <cstdlib>
#include <string>

#include "fakes/vulkan/fake_vulkan_state.hpp"

namespace tavrinel::fakes::vulkan {

std::optional<FakePhysicalDevice> scripted_profile(std::string_view name) {
    // A decoder whose DPB and output pictures coincide, H.264, HEVC and AV1 on one family that also
    // copies; its pictures may live in separate images and may be sampled, and host memory comes
    // cached too, as such a driver (NVIDIA's) reports. A stand-in until the drivers' own profiles are scripted.
    if (name == "nvidia") {
        FakePhysicalDevice device = video_gpu("Scripted Video GPU (coincide)");
        device.queue_families[1].video_operations |= VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
        FakeCodecSupport av1;
        av1.operation = VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
        av1.max_dpb_slots = 8;
        av1.max_active_reference_pictures = 7;
        av1.picture_access_granularity = {8, 8};
        device.codecs.push_back(av1);
        device.memory_types.push_back(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                                      VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
        for (FakeCodecSupport& codec : device.codecs) {
            codec.capability_flags = VK_VIDEO_CAPABILITY_SEPARATE_REFERENCE_IMAGES_BIT_KHR;
            codec.format_usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
        }
        return device;
    }
    return std::nullopt;
}

void script_from_environment(DriverState& state) {
    if (!state.script.empty()) return;
    const char* name = std::getenv("TAVRINEL_SCRIPTED_VULKAN_PROFILE");
    if (name == nullptr) return;
    if (auto device = scripted_profile(name)) state.script = {std::move(*device)};
}

}  // namespace tavrinel::fakes::vulkan
