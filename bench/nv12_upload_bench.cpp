// The CPU upload of a 1080p NV12 frame into a mapped surface with a runtime's padded pitch (the
// NVENC path's staging texture, rows padded to 2048 bytes; QuickSync's 16-aligned surface, 1920 x
// 1088 with the chroma plane after the padding rows), beside a memcpy of the same bytes in the same
// run. Target: the pitched copy within 1.2 times the memcpy.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "encoder/gpu_interop/nv12_upload.hpp"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 3 / 2;

std::vector<std::uint8_t> frame() {
    std::vector<std::uint8_t> bytes(kFrameBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

void pitched(benchmark::State& state, std::size_t pitch, std::size_t surface_rows) {
    const auto source = frame();
    std::vector<std::uint8_t> surface(pitch * (surface_rows + surface_rows / 2));
    for (auto _ : state) {
        tavrinel::encoder::gpu_interop::copy_nv12_to_pitched(source.data(), kWidth, kHeight, surface.data(), pitch,
                                                             pitch * surface_rows);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

void BM_NvencStagingPitch2048(benchmark::State& state) { pitched(state, 2048, kHeight); }
void BM_QuickSyncSurface1920x1088(benchmark::State& state) { pitched(state, 1920, 1088); }

void BM_Memcpy(benchmark::State& state) {
    const auto source = frame();
    std::vector<std::uint8_t> destination(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kFrameBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_NvencStagingPitch2048);
BENCHMARK(BM_QuickSyncSurface1920x1088);

}  // namespace
