// Demuxing in-memory WebM through the C exports (pushed in 64 KiB pieces, every packet polled and
// freed), beside libavformat's reader on the same bytes in the same run when it is built in, each
// under both heaps of heap_setting.hpp. Targets, as libavformat's time over ours under either
// heap: at least 1.5; and on the default heap at most one page fault per 64 KiB of input.
//
// The input, as our writer writes it: 60 s of 30 fps video sized like 1080p VP9 (a 150 KiB
// keyframe every second, 20-60 KiB between) and 20 ms Opus-sized audio frames (100-200 bytes).
//
// Memory speed drifts on a shared machine from minute to minute, so compare with the runs
// interleaved and the cores pinned: taskset -c 2,3 webm_demux_bench
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=10.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "container/webm/webm_muxer.hpp"
#include "demuxer_pass.hpp"
#include "heap_setting.hpp"

#ifdef TAVRINEL_BENCH_LIBAVFORMAT
#include "libavformat_pass.hpp"
#endif

namespace {

namespace webm = tavrinel::container::webm;
using Buf = std::vector<std::uint8_t>;

constexpr int kSeconds = 60;
constexpr std::size_t kPiece = 64 << 10;

Buf make_stream() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> video_size(20 << 10, 60 << 10), audio_size(100, 200);
    std::independent_bits_engine<std::mt19937, 8, unsigned> byte(11);
    const auto random_bytes = [&](std::size_t n) {
        Buf out(n);
        std::generate(out.begin(), out.end(), [&] { return static_cast<std::uint8_t>(byte()); });
        return out;
    };

    webm::WebMMuxer muxer;
    webm::WebMTrack video;
    video.track_number = 1;
    video.codec_id = "V_VP9";
    video.pixel_width = 1920;
    video.pixel_height = 1080;
    webm::WebMTrack audio;
    audio.track_number = 2;
    audio.track_type = webm::kTrackTypeAudio;
    audio.codec_id = "A_OPUS";
    audio.codec_private = tavrinel::Bytes::copy_of(random_bytes(19));
    audio.sampling_frequency = 48000.0;
    audio.channels = 2;
    (void)muxer.add_track(video);
    (void)muxer.add_track(audio);
    muxer.begin();

    Buf out;
    std::int64_t next_audio = 0;  // ms
    for (int i = 0; i < kSeconds * 30; ++i) {
        const std::int64_t t = i * 1000 / 30;
        (void)muxer.push_frame(1, t, i % 30 == 0, random_bytes(i % 30 == 0 ? 150 << 10 : video_size(rng)));
        for (; next_audio < t + 33; next_audio += 20) {
            (void)muxer.push_frame(2, next_audio, true, random_bytes(audio_size(rng)));
        }
        muxer.poll_bytes(out);
    }
    muxer.flush_cluster();
    muxer.poll_bytes(out);
    return out;
}

const Buf& stream() {
    static const Buf bytes = make_stream();
    return bytes;
}

void BM_TavrinelWebMDemux(benchmark::State& state) {
    heap_setting::measure(state, stream().size(),
                          [] { return demuxer_pass::pass(stream(), TAVRINEL_DEMUXER_FORMAT_WEBM, kPiece); });
}
BENCHMARK(BM_TavrinelWebMDemux)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);

// Writes the input out for a look with other tools: TAVRINEL_WEBM_BENCH_DUMP=<file>.
[[maybe_unused]] const bool dumped = [] {
    const char* file = std::getenv("TAVRINEL_WEBM_BENCH_DUMP");
    if (file == nullptr) return false;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream().data()), static_cast<std::streamsize>(stream().size()));
    return true;
}();

#ifdef TAVRINEL_BENCH_LIBAVFORMAT

void BM_LibavformatWebMDemux(benchmark::State& state) {
    heap_setting::measure(state, stream().size(),
                          [] { return libavformat_bench::pass(stream(), "matroska", kPiece, false, false); });
}
BENCHMARK(BM_LibavformatWebMDemux)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
