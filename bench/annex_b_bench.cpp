// Annex B to length-prefixed conversion of one large multi-slice H.264 access unit, beside a plain
// copy of the same bytes in the same run. Target: at least half the copy's throughput.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/avc.hpp"
#include "escaped_random.hpp"

namespace {

using tavrinel::codec::avc_annex_b_to_length_prefixed;

constexpr std::size_t kSlices = 16;
constexpr std::size_t kSliceBytes = 256 * 1024;  // a 4 MiB picture, as a high-rate 4K I-frame

// AUD, SPS, PPS with 4-byte codes, then the slices with 3-byte codes, as x264 writes them.
std::vector<std::uint8_t> make_access_unit() {
    std::mt19937 rng(2024);
    std::vector<std::uint8_t> au = {
        0,    0,    0,    1,    0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x64, 0x00, 0x33, 0xAC, 0xD9,
        0x40, 0x78, 0x02, 0x27, 0xE5, 0x84, 0, 0, 0, 1, 0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0};
    for (std::size_t i = 0; i < kSlices; ++i) {
        au.insert(au.end(), {0, 0, 1, 0x65, 0x88});  // IDR slice
        append_escaped_random(au, kSliceBytes, rng);
    }
    return au;
}

const std::vector<std::uint8_t>& access_unit() {
    static const std::vector<std::uint8_t> au = make_access_unit();
    return au;
}

void BM_AnnexBToLengthPrefixed(benchmark::State& state) {
    const auto& au = access_unit();
    for (auto _ : state) {
        auto converted = avc_annex_b_to_length_prefixed(au);
        benchmark::DoNotOptimize(converted.payload.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * au.size()));
}
BENCHMARK(BM_AnnexBToLengthPrefixed);

void BM_MemcpySameBuffer(benchmark::State& state) {
    const auto& au = access_unit();
    std::vector<std::uint8_t> copy(au.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), au.data(), au.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * au.size()));
}
BENCHMARK(BM_MemcpySameBuffer);

}  // namespace
