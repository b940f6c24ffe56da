// The Vulkan decoder on one input, against the scripted video driver (without the validation
// layer, for speed): the first byte picks the codec and the output, the rest is cut into packets
// by a length byte before each. Every picture is polled and, on the GPU, given back; any rule of
// the Vulkan specification the decoder breaks on the way (the driver records it) ends the run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "decoder/vulkan/vulkan_decoder.hpp"
#include "fakes/vulkan/fake_vulkan_driver.hpp"
#include "fakes/vulkan/vulkan_validation.hpp"

namespace fv = tavrinel::fakes::vulkan;
using namespace tavrinel;

namespace {

// Keeps the run fast: the driver decodes pictures of at most 256 x 256 (larger are refused as
// beyond its coded extent).
fv::FakePhysicalDevice fuzz_gpu() {
    fv::FakePhysicalDevice device = fv::video_gpu();
    device.queue_families[1].video_operations |= VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
    fv::FakeCodecSupport av1;
    av1.operation = VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
    av1.picture_access_granularity = {2, 2};
    device.codecs.push_back(av1);
    for (fv::FakeCodecSupport& codec : device.codecs) {
        codec.min_coded_extent = {2, 2};
        codec.max_coded_extent = {256, 256};
        codec.picture_access_granularity = {2, 2};
    }
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fv::use_scripted_driver_with_validation();
    static fv::WithoutValidationLayer no_layer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    decoder::VideoDecodeConfig config;
    constexpr Codec kCodecs[] = {Codec::H264, Codec::Hevc, Codec::Av1};
    config.codec = kCodecs[data[0] % 3];
    config.cpu_output = (data[0] & 0x80) == 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    // A script of its own for each input, so the driver's call log does not grow across runs.
    fv::ScopedFakeVulkan driver({fuzz_gpu()});
    {
        auto opened = decoder::vulkan::VulkanDecoder::open(config);
        if (!opened) std::abort();  // the scripted machine always decodes all three codecs
        decoder::vulkan::VulkanDecoder& d = *opened.value();
        while (!rest.empty()) {
            const std::size_t length = std::min<std::size_t>(std::size_t{rest[0]} * 64 + 1, rest.size() - 1);
            MediaPacket packet;
            packet.payload = Bytes::copy_of(rest.subspan(1, length));
            rest = rest.subspan(1 + length);
            (void)d.decode_packet(packet);
            for (;;) {
                auto frame = d.poll_frame();
                if (!frame.ok() || !frame.value()) break;
                if (frame.value()->gpu() != nullptr && !d.release_frame(*frame.value()).ok()) std::abort();
            }
        }
    }
    // Nothing may stay alive or in flight once the decoder is gone, and no rule may be broken.
    const auto violations = driver.violations();
    for (const std::string& v : violations) std::fprintf(stderr, "%s\n", v.c_str());
    if (!violations.empty() || driver.live_objects() != 0 || driver.pending_submissions() != 0) std::abort();
    return 0;
}
