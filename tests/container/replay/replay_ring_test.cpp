// The replay ring's own rules, each on a small hand-made sequence. The random sequences against
// the brute-force model are in replay_model_test.cpp.

#include <gtest/gtest.h>

#include <limits>

#include "container/replay/replay_ring.hpp"
#include "replay_test_support.hpp"

namespace tavrinel::container::replay {
namespace {

using testing::delta;
using testing::held;
using testing::key;

// The stream that make_ring creates the ring with, hence the anchor stream; kAudio has to be added
// by each test that needs it.
constexpr std::uint32_t kVideo = 1;
constexpr std::uint32_t kAudio = 2;

// Milliseconds by default, so the timestamps in most tests read directly as times. No budget means
// that only the window evicts.
ReplayRing make_ring(std::uint64_t window_ms, std::optional<std::uint64_t> budget = {},
                     TimeBase base = {1, 1000}, ReplayMode mode = ReplayMode::InMemory) {
    ReplayRingConfig config;
    config.stream_id = kVideo;
    config.time_base = base;
    config.window_ns = window_from_ms(window_ms);
    config.byte_budget = budget;
    config.mode = mode;
    return ReplayRing::create(config).value();
}

// A failed assertion leaves only this helper; the test is marked as failed but runs on.
void push_ok(ReplayRing& ring, ReplayPacket packet) {
    const Result<PushOutcome, ReplayError> outcome = ring.push(std::move(packet));
    ASSERT_TRUE(outcome.ok()) << outcome.error().message();
    ASSERT_EQ(outcome.value(), PushOutcome::Kept);
}

// Takes a position in order of registration, not a stream id: 0 is video and 1 is audio.
std::vector<std::int64_t> held_dts(const ReplayRing& ring, std::size_t stream) {
    std::vector<std::int64_t> out;
    for (const ReplayPacket& p : ring.streams()[stream].packets) out.push_back(p.packet.dts);
    return out;
}

TEST(ReplayRing, RefusesDegenerateTimeBasesBeforeDuplicates) {
    struct Case {
        const char* name;
        TimeBase base;
    };
    for (const Case& c : {Case{"numerator 0", {0, 1000}}, Case{"denominator 0", {1, 0}}}) {
        SCOPED_TRACE(c.name);
        ReplayRingConfig config;
        config.stream_id = 4;
        config.time_base = c.base;
        const Result<ReplayRing, ReplayError> made = ReplayRing::create(config);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error(), ReplayError::degenerate_timebase(4, c.base.num, c.base.den));

        ReplayRing ring = make_ring(1000);
        // Wrong in two ways at once, so the error kind shows which check comes first.
        const Status<ReplayError> added = ring.add_stream(kVideo, c.base);  // also a duplicate
        ASSERT_FALSE(added.ok());
        EXPECT_EQ(added.error().kind(), ReplayError::Kind::DegenerateTimebase);
    }
    ReplayRing ring = make_ring(1000);
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 48000}).ok());
    EXPECT_EQ(ring.add_stream(kVideo, {1, 90000}).error(), ReplayError::already_added(kVideo));
    EXPECT_EQ(ring.add_stream(kAudio, {1, 90000}).error(), ReplayError::already_added(kAudio));
    // The two refused additions left no extra entries behind.
    EXPECT_EQ(ring.streams().size(), 2u);
}

// Keyframes at 0, 2000, 4000 and 6000 ms, window 5000 ms.
TEST(ReplayRing, EvictsWholeGroupsOnceTheWindowIsFull) {
    ReplayRing ring = make_ring(5000);
    // At 6000 the groups from 2000 on cover only 4000 ms, less than the window, so all four
    // anchors stay.
    for (std::int64_t t = 0; t <= 6000; t += 1000)
        push_ok(ring, t % 2000 == 0 ? key(kVideo, t) : delta(kVideo, t));
    EXPECT_EQ(ring.anchors().size(), 4u);
    EXPECT_EQ(ring.span_ms(), 6000u);

    // Now they cover exactly 5000 ms, which is enough for the group at 0 to go. The next group
    // stays, because only 3000 ms would remain from the anchor at 4000.
    push_ok(ring, delta(kVideo, 7000));
    EXPECT_EQ(ring.anchors().size(), 3u);
    EXPECT_EQ(ring.anchors().front().dts, 2000);
    EXPECT_EQ(held_dts(ring, 0), (std::vector<std::int64_t>{2000, 3000, 4000, 5000, 6000, 7000}));
    EXPECT_EQ(ring.total_bytes(), 6u);
    EXPECT_EQ(ring.span_ms(), 5000u);

    push_ok(ring, delta(kVideo, 7999));
    // The span may exceed the window by almost a whole group, since only whole groups leave.
    EXPECT_EQ(ring.span_ms(), 5999u);
}

TEST(ReplayRing, KeepsTheNewestGroupWhateverTheBudget) {
    // The window is far too long to matter here, so the budget alone drives eviction.
    ReplayRing ring = make_ring(1'000'000, 10);
    for (std::int64_t t = 0; t < 40; ++t) {
        push_ok(ring, t % 5 == 0 ? key(kVideo, t, 4) : delta(kVideo, t, 4));
        // At t = 5 the second keyframe brings the total to 24 bytes, the five old packets go and 4
        // bytes remain. The group then grows past 10 again, with nothing older left to drop.
        ASSERT_EQ(ring.anchors().size(), 1u) << t;
        EXPECT_EQ(ring.streams()[0].packets.front().packet.dts, t - t % 5);
    }
    EXPECT_EQ(ring.total_bytes(), 20u);  // above the budget of 10
}

TEST(ReplayRing, ABudgetReachedExactlyStillHolds) {
    ReplayRing ring = make_ring(1'000'000, 8);
    push_ok(ring, key(kVideo, 0, 4));
    // 4 + 4 is 8 bytes, equal to the budget; only a total above it evicts.
    push_ok(ring, key(kVideo, 1, 4));
    EXPECT_EQ(ring.anchors().size(), 2u);
    push_ok(ring, delta(kVideo, 2, 1));  // one byte over: the oldest group goes
    EXPECT_EQ(ring.anchors().size(), 1u);
    EXPECT_EQ(ring.total_bytes(), 5u);
}

TEST(ReplayRing, WithOneKeyframeNothingIsEvicted) {
    // Both limits are exceeded almost at once, but eviction needs a second keyframe to start from.
    ReplayRing ring = make_ring(0, 1);
    push_ok(ring, key(kVideo, 0));
    for (std::int64_t t = 1; t <= 500; ++t) push_ok(ring, delta(kVideo, t * 1000));
    EXPECT_EQ(ring.streams()[0].packets.size(), 501u);
    EXPECT_EQ(ring.total_bytes(), 501u);
    EXPECT_EQ(ring.span_ms(), 500'000u);
}

TEST(ReplayRing, AnchorPacketsBeforeTheFirstKeyframeAreDroppedOthersKept) {
    ReplayRing ring = make_ring(1000);
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 48000}).ok());
    const Result<PushOutcome, ReplayError> early = ring.push(delta(kVideo, 0, 9));
    ASSERT_TRUE(early.ok());
    EXPECT_EQ(early.value(), PushOutcome::Dropped);
    // A dropped packet sets neither the newest time nor the byte count.
    EXPECT_FALSE(ring.newest().has_value());
    EXPECT_EQ(ring.total_bytes(), 0u);
    EXPECT_EQ(ring.span_ms(), 0u);

    // 48000 ticks of 1/48000 are one second. Only the anchor stream waits for a keyframe, so this
    // packet is kept.
    push_ok(ring, delta(kAudio, 48000, 5));
    EXPECT_EQ(ring.total_bytes(), 5u);
    EXPECT_EQ(testing::dec(ring.newest().value()), "1000000000");
    EXPECT_EQ(ring.span_ms(), 0u);  // no anchor yet

    push_ok(ring, key(kVideo, 3000, 1));
    // The keyframe is both the oldest anchor and the newest packet, so the span is 0; the audio at
    // one second does not extend it.
    EXPECT_EQ(ring.span_ms(), 0u);
    push_ok(ring, key(kVideo, 5000, 1));
    EXPECT_EQ(ring.span_ms(), 2000u);
}

TEST(ReplayRing, DecodeOrderIsCheckedPerStreamAgainstHeldPackets) {
    ReplayRing ring = make_ring(1000);
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 1000}).ok());
    push_ok(ring, key(kVideo, 100));
    push_ok(ring, delta(kVideo, 100));  // equal dts is fine
    push_ok(ring, delta(kAudio, 50));   // another stream may be behind

    const std::uint64_t bytes = ring.total_bytes();
    // A late keyframe, so that a ring which recorded the anchor before checking the order would be
    // caught below.
    const Result<PushOutcome, ReplayError> late = ring.push(key(kVideo, 99));
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), ReplayError::dts_out_of_order(kVideo, 99, 100));
    EXPECT_EQ(ring.push(delta(7, 500)).error(), ReplayError::not_added(7));
    // Refused packets change nothing.
    EXPECT_EQ(ring.anchors().size(), 1u);
    EXPECT_EQ(ring.total_bytes(), bytes);
    // Still 0, so the refused packet at 500 did not move the newest time.
    EXPECT_EQ(ring.span_ms(), 0u);
    EXPECT_EQ(held_dts(ring, 0), (std::vector<std::int64_t>{100, 100}));
}

TEST(ReplayRing, OtherStreamsAreTrimmedByPresentationTimeUpToTheFirstThatStays) {
    // With a zero window each new keyframe evicts the group before it, so a single push triggers
    // the trimming.
    ReplayRing ring = make_ring(0);
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 1000}).ok());
    push_ok(ring, key(kVideo, 0));
    push_ok(ring, held({kAudio, 0, 0}));
    push_ok(ring, held({kAudio, 10, 5000}));  // shown late: stops the trimming
    push_ok(ring, held({kAudio, 20, 100}));   // would go, but stays behind it
    push_ok(ring, key(kVideo, 2000));         // evicts the group at 0
    EXPECT_EQ(ring.anchors().size(), 1u);
    // Only the packet shown at 0 lies ahead of the first one shown at or after 2000. The one shown
    // at 100 is out of the trimming's reach, and removing it would leave a hole in the middle of
    // the stream.
    EXPECT_EQ(held_dts(ring, 1), (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(ring.total_bytes(), 3u);
}

TEST(ReplayRing, AStreamEmptiedByEvictionTakesAnyDts) {
    ReplayRing ring = make_ring(0);
    ASSERT_TRUE(ring.add_stream(kAudio, {1, 1000}).ok());
    push_ok(ring, key(kVideo, 0));
    push_ok(ring, delta(kAudio, 500));
    // The audio at 500 is shown before 2000, so the new anchor empties that stream and leaves no
    // dts to compare with.
    push_ok(ring, key(kVideo, 2000));
    ASSERT_TRUE(ring.streams()[1].packets.empty());
    push_ok(ring, delta(kAudio, 100));  // before the 500 that was evicted
}

TEST(ReplayRing, StoredPacketsCountTheirReferenceSize) {
    ReplayRing ring = make_ring(1000, {}, {1, 1000}, ReplayMode::Stored);
    MediaPacket times;
    times.stream_id = kVideo;
    // Without this the anchor stream's first packet would be dropped and there would be nothing to
    // count.
    times.keyframe = true;
    times.payload = Bytes::copy_of(std::vector<std::uint8_t>{1, 2, 3});  // not what counts
    push_ok(ring, ReplayPacket(times, StoredPacketRef{3, 1ull << 40, 70'000}));
    EXPECT_EQ(ring.total_bytes(), 70'000u);
    const ReplayPacket& kept = ring.streams()[0].packets.front();
    // The ring lets go of the payload in stored mode and keeps the reference as given, including
    // an offset that needs more than 32 bits.
    EXPECT_TRUE(kept.packet.payload.empty());
    EXPECT_EQ(kept.stored, (StoredPacketRef{3, 1ull << 40, 70'000}));
}

TEST(ReplayRing, ExtremeTimesNeitherOverflowNorWrap) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Whole seconds from the smallest to the largest timestamp: the span exceeds 2^64 ns and is
    // clamped there; a window of 2^64 - 1 ms is exact.
    ReplayRing ring = make_ring(std::numeric_limits<std::uint64_t>::max(), {}, {1, 1});
    // 2^64 - 1 seconds lie between the two keyframes. Eviction measures from the second one, where
    // the distance is 0, so both stay.
    push_ok(ring, key(kVideo, kMin));
    push_ok(ring, key(kVideo, kMax));
    EXPECT_EQ(ring.anchors().size(), 2u);
    EXPECT_EQ(ring.span_ms(), std::numeric_limits<std::uint64_t>::max() / 1'000'000);

    // Times beyond 128 bits of nanoseconds saturate, and the differences of saturated times too.
    ReplayRing coarse = make_ring(1000, {}, {std::numeric_limits<std::uint64_t>::max(), 1});
    push_ok(coarse, key(kVideo, kMin));
    push_ok(coarse, key(kVideo, kMax));
    EXPECT_EQ(testing::dec(coarse.newest().value()), testing::dec(kInt128Max));
    EXPECT_EQ(coarse.anchors().size(), 2u);
    // The same clamp as above: 2^64 - 1 ns, which is 18446744073709 whole milliseconds.
    EXPECT_EQ(coarse.span_ms(), std::numeric_limits<std::uint64_t>::max() / 1'000'000);
}

}  // namespace
}  // namespace tavrinel::container::replay
