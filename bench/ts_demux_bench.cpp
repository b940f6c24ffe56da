// Demuxing one in-memory transport stream through the C exports (push, poll every access unit
// and free, finish), beside libavformat's reader on the same bytes in the same run when it is
// built in, each under both heaps of heap_setting.hpp (page faults counted per pass). Target: at least 1.2 times libavformat's throughput, measured against its
// reader with parsers off (one packet per PES, as ours), the like-for-like comparison.
//
// The stream: 20 s of 30 fps H.264-shaped video (an access unit delimiter and one slice; a 60 KiB
// keyframe every second, 4-16 KiB between) and 48 kHz AAC-shaped audio (ADTS frames of 300-500
// bytes), tables every 10 access units, as our writer writes it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "container/mpegts/ts_muxer.hpp"
#include "escaped_random.hpp"
#include "heap_setting.hpp"
#include "tavrinel/tavrinel.h"

#ifdef TAVRINEL_BENCH_LIBAVFORMAT
#include "libavformat_pass.hpp"
#endif

namespace {

namespace mpegts = tavrinel::container::mpegts;

constexpr std::uint16_t kVideoPid = 0x100;
constexpr std::uint16_t kAudioPid = 0x101;
constexpr int kSeconds = 20;

std::vector<std::uint8_t> video_access_unit(bool keyframe, std::mt19937& rng) {
    std::vector<std::uint8_t> au = {
        0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, static_cast<std::uint8_t>(keyframe ? 0x65 : 0x41)};
    std::uniform_int_distribution<std::size_t> size(4 << 10, 16 << 10);
    append_escaped_random(au, keyframe ? 60 << 10 : size(rng), rng);
    return au;
}

std::vector<std::uint8_t> audio_frame(std::mt19937& rng) {
    std::uniform_int_distribution<std::size_t> size(300, 500);
    const std::size_t length = size(rng);
    // ADTS header: AAC LC, 48 kHz, stereo, no CRC.
    std::vector<std::uint8_t> frame = {0xFF,
                                       0xF1,
                                       0x4C,
                                       static_cast<std::uint8_t>(0x80 | (length >> 11)),
                                       static_cast<std::uint8_t>(length >> 3),
                                       static_cast<std::uint8_t>((length & 7) << 5 | 0x1F),
                                       0xFC};
    std::uniform_int_distribution<int> byte(0, 255);
    while (frame.size() < length) frame.push_back(static_cast<std::uint8_t>(byte(rng)));
    return frame;
}

std::vector<std::uint8_t> make_stream() {
    std::mt19937 rng(2024);
    const std::vector<mpegts::TsStream> streams = {{kVideoPid, mpegts::TsStreamKind::H264},
                                                   {kAudioPid, mpegts::TsStreamKind::AacAdts}};
    auto muxer = mpegts::TsMuxer::create(1, 0x1000, streams).value();
    std::vector<std::uint8_t> out;
    const std::int64_t frame_ticks = 3000;  // 1/30 s at 90 kHz
    const std::int64_t audio_ticks = 1920;  // 1024 samples at 48 kHz
    std::int64_t audio_pts = 0;
    for (int frame = 0; frame < kSeconds * 30; ++frame) {
        if (frame % 10 == 0) muxer.write_pat_pmt(out);
        const std::int64_t dts = frame * frame_ticks;
        const bool keyframe = frame % 30 == 0;
        (void)muxer.write_access_unit(kVideoPid, video_access_unit(keyframe, rng),
                                      dts + 2 * frame_ticks, true, dts, keyframe, out);
        for (; audio_pts < dts + frame_ticks; audio_pts += audio_ticks) {
            (void)muxer.write_access_unit(kAudioPid, audio_frame(rng), audio_pts, false, 0, true,
                                          out);
        }
    }
    return out;
}

const std::vector<std::uint8_t>& stream() {
    static const std::vector<std::uint8_t> bytes = make_stream();
    return bytes;
}

// Pushed in pieces of this size, polling after each, as a host reading a file or socket would.
constexpr std::size_t kPiece = 64 << 10;

std::int64_t demux(const std::vector<std::uint8_t>& bytes) {
    std::int64_t packets = 0;
    TavrinelTsDemuxer* demuxer = tavrinel_ts_demuxer_create();
    const auto drain = [&] {
        for (;;) {
            TavrinelPacket packet{};
            std::uint8_t has_item = 0;
            tavrinel_ts_demuxer_poll_packet(demuxer, &packet, &has_item);
            if (has_item == 0) return;
            benchmark::DoNotOptimize(packet.data);
            tavrinel_packet_free(&packet);
            ++packets;
        }
    };
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        tavrinel_ts_demuxer_push_bytes(demuxer, bytes.data() + at, std::min(kPiece, bytes.size() - at));
        drain();
    }
    TavrinelPacket* finished = nullptr;
    std::size_t count = 0;
    tavrinel_ts_demuxer_finish(demuxer, &finished, &count);
    packets += static_cast<std::int64_t>(count);
    tavrinel_ts_demuxer_finish_free(finished, count);
    tavrinel_ts_demuxer_close(demuxer);
    return packets;
}

void BM_TavrinelTsDemux(benchmark::State& state) {
    heap_setting::measure(state, stream().size(), [] { return demux(stream()); });
}
BENCHMARK(BM_TavrinelTsDemux)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);

#ifdef TAVRINEL_BENCH_LIBAVFORMAT

void BM_LibavformatTsDemux(benchmark::State& state, bool parsers) {
    av_log_set_level(AV_LOG_QUIET);
    heap_setting::measure(state, stream().size(),
                          [&] { return libavformat_bench::pass(stream(), "mpegts", kPiece, false, parsers); });
}
BENCHMARK_CAPTURE(BM_LibavformatTsDemux, no_parsers, false)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibavformatTsDemux, with_parsers, true)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
