// 'cenc' decryption of one second of 1080p H.264 as a packager leaves it: 30 samples (an IDR
// picture of about 240 KB and 29 P pictures of about 32 KB, four slices each) whose parameter
// sets, SEI, NAL lengths and headers are clear and whose slice data is protected, one
// subsample per slice. Target: at least 2 GB/s of sample bytes on one core.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "container/isobmff/cenc/cenc_decrypt.hpp"

namespace {

using namespace tavrinel::container::isobmff;

constexpr std::size_t kSlices = 4;
constexpr std::size_t kIdrSliceBytes = 60 * 1024;
constexpr std::size_t kPSliceBytes = 8 * 1024;
constexpr std::uint16_t kIdrLead = 6 + 30 + 10 + 700;  // AUD, SPS, PPS and SEI, all clear
constexpr std::uint16_t kSliceClear = 4 + 1 + 8;      // NAL length, header, slice header start

struct Sample {
    std::vector<std::uint8_t> bytes;
    SencEntry entry;
};

std::vector<Sample> make_gop() {
    std::mt19937 rng(1080);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Sample> gop;
    for (std::size_t picture = 0; picture < 30; ++picture) {
        const bool idr = picture == 0;
        Sample sample;
        std::array<std::uint8_t, 8> iv{};
        for (auto& b : iv) b = static_cast<std::uint8_t>(byte(rng));
        sample.entry.iv = CencIv::of(iv);
        for (std::size_t slice = 0; slice < kSlices; ++slice) {
            // Slice sizes differ a little, so ranges end inside keystream blocks.
            const std::size_t size = (idr ? kIdrSliceBytes : kPSliceBytes) + 37 * slice + picture;
            const std::uint16_t clear = kSliceClear + (idr && slice == 0 ? kIdrLead : 0);
            sample.entry.subsamples.push_back({clear, static_cast<std::uint32_t>(size - kSliceClear)});
            sample.bytes.resize(sample.bytes.size() + clear + size - kSliceClear);
        }
        for (auto& b : sample.bytes) b = static_cast<std::uint8_t>(byte(rng));
        gop.push_back(std::move(sample));
    }
    return gop;
}

TrackEncryption track_encryption() {
    TrackEncryption te;
    te.is_protected = true;
    te.per_sample_iv_size = 8;
    return te;
}

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

std::int64_t total_bytes(const std::vector<Sample>& gop) {
    std::int64_t total = 0;
    for (const Sample& s : gop) total += static_cast<std::int64_t>(s.bytes.size());
    return total;
}

// The reader's path: one sample at a time, its 'senc' entry giving the IV and the ranges.
void BM_CencDecrypt1080pH264Subsamples(benchmark::State& state) {
    auto gop = make_gop();
    const TrackEncryption te = track_encryption();
    for (auto _ : state) {
        for (Sample& sample : gop) {
            const auto result = decrypt_sample(sample.bytes, kKey, te, &sample.entry);
            benchmark::DoNotOptimize(result.ok());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * total_bytes(gop));
}
BENCHMARK(BM_CencDecrypt1080pH264Subsamples);

// The same samples decrypted whole, as audio and sample-table samples are.
void BM_CencDecrypt1080pH264WholeSamples(benchmark::State& state) {
    auto gop = make_gop();
    TrackEncryption te = track_encryption();
    for (auto _ : state) {
        for (Sample& sample : gop) {
            SencEntry iv_only{sample.entry.iv, {}};
            const auto result = decrypt_sample(sample.bytes, kKey, te, &iv_only);
            benchmark::DoNotOptimize(result.ok());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * total_bytes(gop));
}
BENCHMARK(BM_CencDecrypt1080pH264WholeSamples);

}  // namespace
