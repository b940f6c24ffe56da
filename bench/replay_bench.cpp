// The replay ring's two costs. Pushing must be amortised constant: the time per push stays flat
// while the ring holds 10 and 100 times more (windows of 10 s, 100 s and 1000 s of 30 fps video
// with 48 kHz audio). Cutting a clip must follow the clip, not the ring: a 5 s clip costs the same
// from a 60 s ring as from a 600 s ring, and a 50 s clip about ten times more.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "container/replay/clip_cut.hpp"
#include "container/replay/replay_ring.hpp"

namespace {

using namespace tavrinel;
using namespace tavrinel::container::replay;

constexpr std::uint32_t kVideo = 1;
constexpr std::uint32_t kAudio = 2;

// 30 fps video at 90 kHz with a keyframe every 2 s, and 48 kHz audio in frames of 1024 samples,
// handed out in decode-time order. Payloads are shared, so the ring's own work is what is timed.
class Feed {
public:
    MediaPacket next() {
        // Video frame n decodes at n / 30 s, audio frame m at m * 1024 / 48000 s.
        const bool video = video_frame_ * 48000 <= audio_frame_ * 1024 * 30;
        MediaPacket p;
        if (video) {
            p.stream_id = kVideo;
            p.dts = video_frame_ * 3000;
            p.pts = p.dts + 3000;
            p.keyframe = video_frame_ % 60 == 0;
            p.payload = video_payload_;
            ++video_frame_;
        } else {
            p.stream_id = kAudio;
            p.dts = audio_frame_ * 1024;
            p.pts = p.dts;
            p.keyframe = true;
            p.payload = audio_payload_;
            ++audio_frame_;
        }
        return p;
    }

    double seconds() const { return static_cast<double>(video_frame_) / 30.0; }

private:
    Bytes video_payload_ = Bytes::adopt(std::vector<std::uint8_t>(20'000, 1));
    Bytes audio_payload_ = Bytes::adopt(std::vector<std::uint8_t>(400, 2));
    std::int64_t video_frame_ = 0;
    std::int64_t audio_frame_ = 0;
};

ReplayRing make_ring(std::uint64_t window_s) {
    ReplayRingConfig config;
    config.stream_id = kVideo;
    config.time_base = {1, 90000};
    config.window_ns = window_from(window_s, 0);
    ReplayRing ring = ReplayRing::create(config).value();
    (void)ring.add_stream(kAudio, {1, 48000});
    return ring;
}

// Fills the ring until it has held a full window and evicts as it goes.
void fill(ReplayRing& ring, Feed& feed, std::uint64_t seconds) {
    while (feed.seconds() < static_cast<double>(seconds)) (void)ring.push(feed.next());
}

std::size_t held(const ReplayRing& ring) {
    std::size_t count = 0;
    for (const ReplayStream& stream : ring.streams()) count += stream.packets.size();
    return count;
}

void BM_PushSteadyState(benchmark::State& state) {
    const auto window_s = static_cast<std::uint64_t>(state.range(0));
    ReplayRing ring = make_ring(window_s);
    Feed feed;
    fill(ring, feed, window_s + 10);
    for (auto _ : state) {
        MediaPacket p = feed.next();
        benchmark::DoNotOptimize(ring.push(std::move(p)));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["held_packets"] = static_cast<double>(held(ring));
}
BENCHMARK(BM_PushSteadyState)->ArgName("window_s")->Arg(10)->Arg(100)->Arg(1000);

void BM_CutClip(benchmark::State& state) {
    const auto ring_s = static_cast<std::uint64_t>(state.range(0));
    const auto clip_ms = static_cast<std::uint64_t>(state.range(1)) * 1000;
    ReplayRing ring = make_ring(ring_s);
    Feed feed;
    fill(ring, feed, ring_s + 10);
    std::size_t packets = 0;
    for (auto _ : state) {
        std::optional<ReplayClip> clip = cut_clip(ring, clip_ms);
        packets = clip->packets().size();
        benchmark::DoNotOptimize(clip);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(packets));
    state.counters["held_packets"] = static_cast<double>(held(ring));
    state.counters["clip_packets"] = static_cast<double>(packets);
}
BENCHMARK(BM_CutClip)
    ->ArgNames({"ring_s", "clip_s"})
    ->Args({60, 5})
    ->Args({600, 5})
    ->Args({600, 50});

}  // namespace
