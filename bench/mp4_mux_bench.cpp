// Fragmented MP4 writing of a long H.264 + AAC recording, as an encode session or the generic
// muxer drives it: Annex B access units and ADTS frames interleaved by time, output polled after
// every push, fragments closed at each keyframe, after 30 samples and at finish. Reported in
// payload bytes and samples per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "container/isobmff/writer/isobmff_muxer.hpp"

namespace {

using tavrinel::Bytes;
using tavrinel::container::Mp4CodecKind;
using tavrinel::container::isobmff::IsoBmffMuxer;
using tavrinel::container::isobmff::Mp4TrackConfig;
using tavrinel::container::isobmff::Sample;

constexpr int kSeconds = 60;
constexpr int kFramesPerSecond = 30;
constexpr int kGopFrames = 60;
constexpr std::size_t kIdrBytes = 80 * 1024;  // about 6 Mbit/s of 1080p
constexpr std::size_t kPBytes = 20 * 1024;
constexpr int kAudioRate = 48000;
constexpr int kAacFrame = 1024;
constexpr std::size_t kAacBytes = 372;  // 128 kbit/s

constexpr std::uint32_t kVideo = 0;
constexpr std::uint32_t kAudio = 1;

// Coded data never holds two zero bytes in a row, so no start code appears inside a unit.
void append_random(std::vector<std::uint8_t>& out, std::size_t size, std::mt19937& rng) {
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(1 + rng() % 255));
}

void append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) out.push_back(b);
}

Bytes access_unit(bool idr, std::mt19937& rng) {
    std::vector<std::uint8_t> au;
    append(au, {0, 0, 0, 1, 0x09, 0xF0});  // access unit delimiter
    if (idr) {
        append(au, {0, 0, 0, 1, 0x67, 0x4D, 0x40, 0x28, 0xAC, 0xD9, 0x40, 0x78});  // SPS
        append(au, {0, 0, 0, 1, 0x68, 0xEB, 0xE3, 0xCB});                          // PPS
    }
    append(au, {0, 0, 1, static_cast<std::uint8_t>(idr ? 0x65 : 0x41)});  // slice
    append_random(au, idr ? kIdrBytes : kPBytes, rng);
    return Bytes::adopt(std::move(au));
}

Bytes adts_frame(std::mt19937& rng) {
    const std::size_t length = kAacBytes + 7;
    std::vector<std::uint8_t> frame = {0xFF,
                                       0xF1,
                                       0x4C,
                                       static_cast<std::uint8_t>(0x80 | (length >> 11)),
                                       static_cast<std::uint8_t>(length >> 3),
                                       static_cast<std::uint8_t>(((length & 7) << 5) | 0x1F),
                                       0xFC};
    append_random(frame, kAacBytes, rng);
    return Bytes::adopt(std::move(frame));
}

struct Recording {
    std::vector<Sample> samples;  // interleaved by decode time
    std::int64_t payload_bytes = 0;
};

// Video in 1/90000, audio in 1/48000; each pushed when its time comes.
const Recording& recording() {
    static const Recording made = [] {
        std::mt19937 rng(42);
        Recording r;
        const int frames = kSeconds * kFramesPerSecond;
        const int aac_frames = kSeconds * kAudioRate / kAacFrame;
        int frame = 0;
        int aac = 0;
        while (frame < frames || aac < aac_frames) {
            const double video_time = static_cast<double>(frame) / kFramesPerSecond;
            const double audio_time = static_cast<double>(aac) * kAacFrame / kAudioRate;
            if (frame < frames && (aac >= aac_frames || video_time <= audio_time)) {
                const std::int64_t t = std::int64_t{frame} * 3000;
                const bool idr = frame % kGopFrames == 0;
                r.samples.push_back(Sample{access_unit(idr, rng), t, t, 3000, kVideo, idr, false});
                ++frame;
            } else {
                const std::int64_t t = std::int64_t{aac} * kAacFrame;
                r.samples.push_back(Sample{adts_frame(rng), t, t, kAacFrame, kAudio, true, false});
                ++aac;
            }
            r.payload_bytes += static_cast<std::int64_t>(r.samples.back().payload.size());
        }
        return r;
    }();
    return made;
}

Mp4TrackConfig track(std::uint32_t stream_id, Mp4CodecKind kind, std::uint32_t timescale) {
    Mp4TrackConfig t;
    t.stream_id = stream_id;
    t.kind = kind;
    t.time_base = {1, timescale};
    if (kind == Mp4CodecKind::Avc) {
        t.width = 1920;
        t.height = 1080;
    }
    return t;
}

void BM_MuxH264AacIntoFragments(benchmark::State& state) {
    const Recording& r = recording();
    const bool placements = state.range(0) != 0;
    std::vector<std::uint8_t> sink;
    std::vector<tavrinel::container::isobmff::SamplePlacement> placed;
    std::int64_t written = 0;
    for (auto _ : state) {
        IsoBmffMuxer muxer;
        if (placements) muxer.enable_placements();
        if (!muxer.register_track(track(kVideo, Mp4CodecKind::Avc, 90000)) ||
            !muxer.register_track(track(kAudio, Mp4CodecKind::Aac, kAudioRate))) {
            state.SkipWithError("registration refused");
            return;
        }
        for (const Sample& sample : r.samples) {
            if (!muxer.push_sample(sample)) {
                state.SkipWithError("sample refused");
                return;
            }
            sink.clear();
            written += static_cast<std::int64_t>(muxer.poll_bytes(sink));
            if (placements) {
                placed.clear();
                muxer.poll_placements(placed);
            }
        }
        muxer.finish();
        sink.clear();
        written += static_cast<std::int64_t>(muxer.poll_bytes(sink));
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(state.iterations() * r.payload_bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(r.samples.size()));
    state.counters["output_bytes"] =
        benchmark::Counter(static_cast<double>(written) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MuxH264AacIntoFragments)
    ->ArgName("placements")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
