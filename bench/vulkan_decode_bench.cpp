// The CPU cost of the Vulkan decoder per picture: parsing the packet, recording the decode and
// submitting it on the scripted video driver (without the validation layer and without its call
// log; the driver's own work on a 64 x 48 picture is small), pictures left on the GPU and given
// back. Beside it, a
// copy of the same packet bytes. Reading: the decoder's cost per picture is what a host pays on
// top of the GPU's decode.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/h264/nal_unit.hpp"
#include "decoder/vulkan/vulkan_decoder.hpp"
#include "fakes/vulkan/fake_vulkan_driver.hpp"
#include "fakes/vulkan/vulkan_validation.hpp"
#include "support/fixtures.hpp"

namespace {

namespace fv = tavrinel::fakes::vulkan;
using namespace tavrinel;

// One IDR picture and 11 P pictures, one access unit a packet.
std::vector<std::vector<std::uint8_t>> packets() {
    std::ifstream in(tavrinel::testing::fixture_path("vulkan_decode/h264_gop12_64x48.h264"), std::ios::binary);
    const std::vector<std::uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::uint8_t>> out(1);
    const auto units = codec::h264::split_annex_b(stream);
    for (const auto unit : units.value()) {
        out.back().insert(out.back().end(), {0, 0, 0, 1});
        out.back().insert(out.back().end(), unit.begin(), unit.end());
        const std::uint8_t type = unit[0] & 0x1F;
        if (type == 1 || type == 5) out.emplace_back();
    }
    out.pop_back();
    return out;
}

void BM_VulkanDecodeH264Picture(benchmark::State& state) {
    fv::use_scripted_driver_with_validation();
    fv::WithoutValidationLayer no_layer;
    fv::ScopedFakeVulkan driver({fv::video_gpu()});
    driver.keep_call_log(false);
    const auto aus = packets();
    std::vector<MediaPacket> media(aus.size());
    for (std::size_t i = 0; i < aus.size(); ++i) media[i].payload = Bytes::copy_of(aus[i]);
    decoder::VideoDecodeConfig config;
    config.cpu_output = false;
    auto decoder = decoder::vulkan::VulkanDecoder::open(config);
    if (!decoder) {
        state.SkipWithError("the decoder did not open");
        return;
    }
    std::int64_t pictures = 0;
    for (auto _ : state) {
        for (const MediaPacket& packet : media) {
            if (!decoder.value()->decode_packet(packet).ok()) state.SkipWithError("decode failed");
            auto frame = decoder.value()->poll_frame();
            if (frame.ok() && frame.value()) (void)decoder.value()->release_frame(*frame.value());
            ++pictures;
        }
    }
    state.SetItemsProcessed(pictures);
}
BENCHMARK(BM_VulkanDecodeH264Picture);

void BM_CopySamePackets(benchmark::State& state) {
    const auto aus = packets();
    std::vector<std::uint8_t> copy;
    std::int64_t pictures = 0;
    for (auto _ : state) {
        for (const auto& au : aus) {
            copy.assign(au.begin(), au.end());
            benchmark::DoNotOptimize(copy.data());
            ++pictures;
        }
    }
    state.SetItemsProcessed(pictures);
}
BENCHMARK(BM_CopySamePackets);

}  // namespace
