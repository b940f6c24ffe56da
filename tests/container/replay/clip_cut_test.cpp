// Cutting clips: where a clip starts, what it leaves out, how streams merge and how times are
// rebased, and that a clip shares payloads with its ring yet outlives it.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>

#include "container/replay/clip_cut.hpp"
#include "container/replay/replay_ring.hpp"
#include "replay_test_support.hpp"

namespace tavrinel::container::replay {
namespace {

using testing::delta;
using testing::held;
using testing::key;

constexpr std::uint32_t kVideo = 1;
constexpr std::uint32_t kAudio = 2;
constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();

ReplayRing make_ring(TimeBase base, std::uint64_t window_ms = kForever) {
    ReplayRingConfig config;
    config.stream_id = kVideo;
    config.time_base = base;
    config.window_ns = window_from_ms(window_ms);
    return ReplayRing::create(config).value();
}

void push_ok(ReplayRing& ring, ReplayPacket packet) {
    const Result<PushOutcome, ReplayError> outcome = ring.push(std::move(packet));
    ASSERT_TRUE(outcome.ok()) << outcome.error().message();
}

struct Seen {
    std::uint32_t stream_id;
    std::int64_t dts;
    std::int64_t pts;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.stream_id << ", " << s.dts << ", " << s.pts << "}";
}

std::vector<Seen> seen(const ReplayClip& clip) {
    std::vector<Seen> out;
    for (const ReplayPacket& p : clip.packets())
        out.push_back({p.packet.stream_id, p.packet.dts, p.packet.pts});
    return out;
}

TEST(ClipCut, NothingToCutGivesNoClip) {
    ReplayRing ring = make_ring({1, 1000});
    EXPECT_FALSE(cut_clip(ring, 1000).has_value());
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 48000}).ok());
    push_ok(ring, delta(kAudio, 0));
    push_ok(ring, delta(kVideo, 0));  // dropped: no keyframe yet
    EXPECT_FALSE(cut_clip(ring, 0).has_value());
    EXPECT_FALSE(cut_clip(ring, kForever).has_value());
}

// Keyframes at 0, 2000, 4000 and 6000 ms, a packet every 500 ms up to 7500.
TEST(ClipCut, StartsAtTheLatestKeyframeAtOrBeforeTheCut) {
    ReplayRing ring = make_ring({1, 1000});
    for (std::int64_t t = 0; t <= 7500; t += 500)
        push_ok(ring, t % 2000 == 0 ? key(kVideo, t) : delta(kVideo, t));
    struct Case {
        std::uint64_t window_ms;
        std::size_t packets;
        std::uint64_t duration_ms;
    };
    const Case cases[] = {
        {0, 4, 1500},         // the newest keyframe held
        {1500, 4, 1500},      // a keyframe exactly at the cut
        {1501, 8, 3500},      // the cut just before it: the keyframe before
        {100'000, 16, 7500},  // more than the ring holds: the oldest keyframe
        {kForever, 16, 7500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window_ms);
        const std::optional<ReplayClip> clip = cut_clip(ring, c.window_ms);
        ASSERT_TRUE(clip.has_value());
        ASSERT_EQ(clip->packets().size(), c.packets);
        EXPECT_EQ(clip->duration_ms(), c.duration_ms);
        const MediaPacket& first = clip->packets().front().packet;
        EXPECT_TRUE(first.keyframe);
        EXPECT_EQ(first.dts, 0);
        EXPECT_EQ(first.pts, 0);
        EXPECT_EQ(clip->packets().back().packet.dts, static_cast<std::int64_t>(c.duration_ms));
    }
    EXPECT_EQ(ring.streams()[0].packets.size(), 16u);  // cutting changes nothing
}

// 90 kHz video with B-frames; the second group is open: two pictures decode after its keyframe
// but are shown before it.
TEST(ClipCut, LeavesOutOpenGopLeadingPictures) {
    ReplayRing ring = make_ring({1, 90000});
    push_ok(ring, held({kVideo, 0, 3000, true}));
    push_ok(ring, held({kVideo, 3000, 12000}));
    push_ok(ring, held({kVideo, 6000, 6000}));
    push_ok(ring, held({kVideo, 9000, 9000}));
    push_ok(ring, held({kVideo, 12000, 21000, true}));
    push_ok(ring, held({kVideo, 15000, 15000}));  // leading
    push_ok(ring, held({kVideo, 18000, 18000}));  // leading
    push_ok(ring, held({kVideo, 21000, 30000}));

    const std::optional<ReplayClip> clip = cut_clip(ring, 0);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(seen(*clip), (std::vector<Seen>{{kVideo, 0, 9000}, {kVideo, 9000, 18000}}));

    // From the first keyframe, which is closed, nothing is left out.
    EXPECT_EQ(cut_clip(ring, kForever)->packets().size(), 8u);
}

TEST(ClipCut, MergesByDecodeTimeWithTiesToTheStreamRegisteredFirst) {
    ReplayRing ring = make_ring({1, 1000});
    ASSERT_TRUE(ring.add_stream(3, {1, 48000}).ok());
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 1000}).ok());
    push_ok(ring, delta(kAudio, 0));
    push_ok(ring, delta(3, 0));
    push_ok(ring, key(kVideo, 0));
    push_ok(ring, delta(3, 480));  // 10 ms
    push_ok(ring, delta(3, 960));  // 20 ms
    push_ok(ring, delta(kAudio, 20));
    push_ok(ring, delta(kVideo, 20));

    const std::optional<ReplayClip> clip = cut_clip(ring, kForever);
    ASSERT_TRUE(clip.has_value());
    std::vector<std::uint32_t> order;
    for (const ReplayPacket& p : clip->packets()) order.push_back(p.packet.stream_id);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{kVideo, 3, kAudio, 3, kVideo, 3, kAudio}));
}

// Keyframe at dts 90000 (1 s) shown at 93000; 48 kHz audio rebased by 1 s in its own ticks.
TEST(ClipCut, RebasesOtherStreamsByTheKeyframesDecodeTime) {
    ReplayRing ring = make_ring({1, 90000});
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 48000}).ok());
    push_ok(ring, delta(kAudio, 45000));
    push_ok(ring, delta(kAudio, 48000));  // before the keyframe is shown: not in the clip
    push_ok(ring, held({kVideo, 90000, 93000, true}));
    push_ok(ring, delta(kAudio, 49600));
    push_ok(ring, delta(kAudio, 51200));

    const std::optional<ReplayClip> clip = cut_clip(ring, kForever);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(seen(*clip),
              (std::vector<Seen>{{kVideo, 0, 3000}, {kAudio, 1600, 1600}, {kAudio, 3200, 3200}}));
}

// Times that differ by more than the 64-bit range come out saturated, never wrapped.
TEST(ClipCut, RebasingSaturates) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    ReplayRing ring = make_ring({1, 1});
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 1}).ok());
    push_ok(ring, key(kVideo, kMin));
    push_ok(ring, delta(kVideo, kMax));
    push_ok(ring, delta(kAudio, kMax));

    const std::optional<ReplayClip> clip = cut_clip(ring, kForever);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(seen(*clip),
              (std::vector<Seen>{{kVideo, 0, 0}, {kVideo, kMax, kMax}, {kAudio, kMax, kMax}}));
    // 2^64 - 1 ns at most.
    EXPECT_EQ(clip->duration(), (ClipDuration{18'446'744'073, 709'551'615}));
    EXPECT_EQ(clip->duration_ms(), 18'446'744'073'709u);
}

TEST(ClipCut, SharesPayloadsAndOutlivesEvictionAndTheRing) {
    std::optional<ReplayClip> clip;
    const std::uint8_t* shared = nullptr;
    {
        ReplayRing ring = make_ring({1, 1000}, 0);
        push_ok(ring, key(kVideo, 0, 64));
        push_ok(ring, delta(kVideo, 1, 64));
        clip = cut_clip(ring, kForever);
        ASSERT_TRUE(clip.has_value());
        shared = ring.streams()[0].packets.front().packet.payload.data();
        EXPECT_EQ(clip->packets().front().packet.payload.data(), shared);  // no byte copied
        for (std::int64_t t = 2; t < 10; ++t) push_ok(ring, key(kVideo, t, 64));
        EXPECT_EQ(ring.streams()[0].packets.front().packet.dts, 9);  // the clip's packets are gone
    }
    ASSERT_EQ(clip->packets().size(), 2u);
    EXPECT_EQ(clip->packets().front().packet.payload.data(), shared);
    for (std::size_t i = 0; i < 2; ++i) {
        const Bytes& payload = clip->packets()[i].packet.payload;
        ASSERT_EQ(payload.size(), 64u);
        for (std::uint8_t byte : payload.span()) EXPECT_EQ(byte, i);
    }
}

}  // namespace
}  // namespace tavrinel::container::replay
