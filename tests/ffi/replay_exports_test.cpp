// The replay exports through their C interface: argument checks in their order, the poisoned
// ring (reached through the test-only fault seam), the out-record and has_clip rules, and the
// clip records for held and stored packets.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "ffi/fault_seam.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

// Each test drives one replay ring through the C calls in the order a caller would: create, add
// streams, push packets, cut a clip, read its records, free it. The fixture owns an in-memory
// ring, while tests that need another mode or window create and close their own. Statuses are
// compared as bare numbers: 0 is success, 1 a bad argument, 2 a push that doesn't fit the ring's
// mode, 3 a stream already present, 4 a dts going back, 10 a stream not added. An injected fault
// answers 7, and the ring it hit answers 8 afterwards. Output variables start with marker values,
// so a test can tell "cleared" from "not written".
constexpr std::uint32_t kVideo = 1;
constexpr std::uint32_t kAudio = 2;

// A time base of 1/1000 makes video ticks equal milliseconds, so dts values in the tests can be
// compared directly with window_ms and with spans.
TavrinelReplayRingConfig config(std::int32_t mode = TAVRINEL_REPLAY_MODE_IN_MEMORY) {
    TavrinelReplayRingConfig c{};
    c.stream_id = kVideo;
    c.timebase.num = 1;
    c.timebase.den = 1000;
    c.window_ms = 10'000;
    c.mode = mode;
    return c;
}

// The packet borrows the data pointer, so the bytes must live until the push. The duration of 20
// is in the stream's own ticks: 20 ms for video at 1/1000, but about 0.42 ms for audio at 1/48000.
// Left at their defaults, data and len describe an empty payload, which a push accepts.
TavrinelPacket packet(std::uint32_t stream, std::int64_t dts, bool keyframe,
                      const std::uint8_t* data = nullptr, std::size_t len = 0) {
    TavrinelPacket p{};
    p.stream_id = stream;
    p.dts = dts;
    p.pts = dts;
    p.duration = 20;
    p.keyframe = keyframe ? 1 : 0;
    p.data = data;
    p.len = len;
    return p;
}

// Nothing is checked here, so tests can also build degenerate values such as 0/1000 or 1/0.
TavrinelTimeBase base(std::uint64_t num, std::uint32_t den) {
    TavrinelTimeBase b{};
    b.num = num;
    b.den = den;
    return b;
}

class ReplayExports : public ::testing::Test {
protected:
    void SetUp() override {
        TavrinelReplayRingConfig c = config();
        ASSERT_EQ(tavrinel_replay_ring_create(&c, &ring), 0);
        ASSERT_NE(ring, nullptr);
    }
    void TearDown() override {
        // Disarming comes before the close, so a fault left armed by a failed test reaches neither
        // the close nor the next test.
        fault_seam::disarm();
        tavrinel_replay_ring_close(ring);
    }

    // The push uses up the armed fault and answers 7; from then on this ring answers 8 to calls
    // whose earlier argument checks pass.
    void poison() {
        fault_seam::arm();
        const TavrinelPacket p = packet(kVideo, 0, true);
        ASSERT_EQ(tavrinel_replay_ring_push(ring, &p), 7);
    }

    // Owned by the fixture and closed in TearDown. A test that closes it early must set it to
    // null, or it would be closed twice.
    TavrinelReplayRing* ring = nullptr;
};

TEST_F(ReplayExports, CreateChecksItsArguments) {
    TavrinelReplayRingConfig c = config();
    // A non-null address used as a marker and never dereferenced: still finding it in out proves
    // that the call didn't write there.
    auto* const untouched = reinterpret_cast<TavrinelReplayRing*>(&c);
    TavrinelReplayRing* out = untouched;
    EXPECT_EQ(tavrinel_replay_ring_create(nullptr, &out), 1);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(tavrinel_replay_ring_create(&c, nullptr), 1);

    // With both pointers valid, a zero numerator or a zero denominator is refused, and this time
    // the output is cleared to null.
    for (const TavrinelTimeBase degenerate : {base(0, 1000), base(1, 0)}) {
        c.timebase = degenerate;
        out = untouched;
        EXPECT_EQ(tavrinel_replay_ring_create(&c, &out), 1);
        EXPECT_EQ(out, nullptr);
    }

    // The loop left the time base at 1/0, so a good config is restored to make the injected fault
    // the reason for the failure.
    c = config();
    fault_seam::arm();
    out = untouched;
    EXPECT_EQ(tavrinel_replay_ring_create(&c, &out), 7);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ReplayExports, ModeIsChosenAtCreation) {
    const std::array<std::uint8_t, 3> bytes = {1, 2, 3};
    // One packet serves both kinds of push: it has a real payload, and ref describes a stored one
    // of the same size, so the mode alone decides which push is refused.
    const TavrinelPacket p = packet(kVideo, 0, true, bytes.data(), bytes.size());
    TavrinelStoredPacketRef ref{};
    ref.size = 3;
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t push;
        std::int32_t push_stored;
    };
    const Case cases[] = {
        {"in memory", 0, 0, 2}, {"stored", 1, 2, 0}, {"any other value: in memory", 7, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavrinelReplayRingConfig cfg = config(c.mode);
        TavrinelReplayRing* r = nullptr;
        ASSERT_EQ(tavrinel_replay_ring_create(&cfg, &r), 0);
        // Both pushes use dts 0 on the same ring. One is refused for the mode with 2, and the
        // other must still succeed after or before it.
        EXPECT_EQ(tavrinel_replay_ring_push(r, &p), c.push);
        EXPECT_EQ(tavrinel_replay_ring_push_stored(r, &p, &ref), c.push_stored);
        tavrinel_replay_ring_close(r);
    }
}

TEST_F(ReplayExports, AddStreamStatuses) {
    EXPECT_EQ(tavrinel_replay_ring_add_stream(nullptr, kAudio, base(1, 48000)), 1);
    EXPECT_EQ(tavrinel_replay_ring_add_stream(ring, kAudio, base(1, 48000)), 0);
    // Repeating a stream is refused even when its time base is the same as before.
    EXPECT_EQ(tavrinel_replay_ring_add_stream(ring, kAudio, base(1, 48000)), 3);
    EXPECT_EQ(tavrinel_replay_ring_add_stream(ring, kVideo, base(1, 90000)),
              3);  // the anchor stream
    EXPECT_EQ(tavrinel_replay_ring_add_stream(ring, kVideo, base(0, 90000)), 1);  // time base first
    // Stream 9 is new to the ring, so the zero denominator is the sole reason for this 1.
    EXPECT_EQ(tavrinel_replay_ring_add_stream(ring, 9, base(1, 0)), 1);
}

TEST_F(ReplayExports, PushStatuses) {
    ASSERT_EQ(tavrinel_replay_ring_add_stream(ring, kAudio, base(1, 1000)), 0);
    const std::uint8_t byte = 5;
    struct Case {
        const char* name;
        TavrinelPacket packet;
        std::int32_t status;
    };
    // The rows run in order against one ring, so their order matters. The empty payload sets the
    // video stream's last dts to 0; an equal 0 then passes and -1 answers 4. Audio at -50 passes
    // because the order is kept per stream.
    const Case cases[] = {
        {"NULL data with a length", packet(kVideo, 0, true, nullptr, 1), 1},
        {"empty payload", packet(kVideo, 0, true), 0},
        {"equal dts", packet(kVideo, 0, false, &byte, 1), 0},
        {"dts going back", packet(kVideo, -1, true, &byte, 1), 4},
        {"another stream behind", packet(kAudio, -50, false, &byte, 1), 0},
        {"stream not added", packet(7, 0, true, &byte, 1), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavrinel_replay_ring_push(ring, &c.packet), c.status);
    }
    EXPECT_EQ(tavrinel_replay_ring_push(ring, nullptr), 1);
    // Row 1 is a packet the ring has already accepted, which leaves the null ring as the one bad
    // argument.
    EXPECT_EQ(tavrinel_replay_ring_push(nullptr, &cases[1].packet), 1);
}

TEST_F(ReplayExports, StoredPushReadsTimesAndTheReferenceOnly) {
    TavrinelReplayRingConfig c = config(TAVRINEL_REPLAY_MODE_STORED);
    TavrinelReplayRing* stored = nullptr;
    ASSERT_EQ(tavrinel_replay_ring_create(&c, &stored), 0);
    TavrinelStoredPacketRef ref{};
    ref.store_id = -2;
    // An offset of 2^40 doesn't fit in 32 bits and the store id is negative, so a narrowed or
    // unsigned copy on the way to the record would show.
    ref.offset = 1ull << 40;
    ref.size = 4000;
    const TavrinelPacket p = packet(kVideo, 0, true, nullptr, 99);  // data and len ignored
    EXPECT_EQ(tavrinel_replay_ring_push_stored(stored, &p, nullptr), 1);
    EXPECT_EQ(tavrinel_replay_ring_push_stored(stored, nullptr, &ref), 1);
    EXPECT_EQ(tavrinel_replay_ring_push_stored(nullptr, &p, &ref), 1);
    EXPECT_EQ(tavrinel_replay_ring_push_stored(stored, &p, &ref), 0);

    TavrinelReplayClip* clip = nullptr;
    std::uint8_t has_clip = 0;
    // Asking for the last 0 ms still gives a clip, because the cut starts at a keyframe and takes
    // in that packet.
    ASSERT_EQ(tavrinel_replay_ring_clip_last(stored, 0, &clip, &has_clip), 0);
    ASSERT_EQ(has_clip, 1);
    tavrinel_replay_ring_close(stored);  // the clip holds its own copy of the reference

    TavrinelReplayClipPacket record{};
    ASSERT_EQ(tavrinel_replay_clip_packet_at(clip, 0, &record), 0);
    // The stored flag tells the reader which half of the record counts: here the reference is
    // filled in, while data is null and len is 0 despite the 99 that was pushed.
    EXPECT_EQ(record.stored, 1u);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.len, 0u);
    EXPECT_EQ(record.store_id, -2);
    EXPECT_EQ(record.offset, 1ull << 40);
    EXPECT_EQ(record.size, 4000u);
    EXPECT_EQ(record.keyframe, 1);
    tavrinel_replay_clip_free(clip);
}

// Keyframes at 0, 2000, 4000 and 6000 ms, window 5000 ms.
TEST_F(ReplayExports, SpanFollowsEviction) {
    TavrinelReplayRingConfig c = config();
    c.window_ms = 5000;
    TavrinelReplayRing* r = nullptr;
    ASSERT_EQ(tavrinel_replay_ring_create(&c, &r), 0);
    std::uint64_t span = 99;
    EXPECT_EQ(tavrinel_replay_ring_span_ms(r, nullptr), 1);
    EXPECT_EQ(tavrinel_replay_ring_span_ms(nullptr, &span), 1);
    ASSERT_EQ(tavrinel_replay_ring_span_ms(r, &span), 0);
    EXPECT_EQ(span, 0u);
    // Runs through 0, 1000, up to 7000, then 7999, and stops at 8999. The last step falls 1 ms
    // short of the next keyframe time, which gives the longest span before another group could go.
    for (std::int64_t t = 0; t <= 7999; t += t == 7000 ? 999 : 1000) {
        const TavrinelPacket p = packet(kVideo, t, t % 2000 == 0);
        ASSERT_EQ(tavrinel_replay_ring_push(r, &p), 0);
        if (t == 7000) {
            ASSERT_EQ(tavrinel_replay_ring_span_ms(r, &span), 0);
            // Dropping the group at 0 leaves 7000 - 2000 = 5000 ms, which still fills the window,
            // so it is evicted.
            EXPECT_EQ(span, 5000u);
        }
    }
    ASSERT_EQ(tavrinel_replay_ring_span_ms(r, &span), 0);
    // Dropping the group at 2000 would leave 7999 - 4000 = 3999 ms, less than the window, so it
    // stays and the span is 7999 - 2000.
    EXPECT_EQ(span, 5999u);
    tavrinel_replay_ring_close(r);
}

TEST_F(ReplayExports, ClipLastClearsItsOutputsFirst) {
    auto* const junk = reinterpret_cast<TavrinelReplayClip*>(this);
    TavrinelReplayClip* clip = junk;
    std::uint8_t has_clip = 7;
    // When one output pointer is null, the other output is left as it was.
    EXPECT_EQ(tavrinel_replay_ring_clip_last(ring, 0, nullptr, &has_clip), 1);
    EXPECT_EQ(has_clip, 7);
    EXPECT_EQ(tavrinel_replay_ring_clip_last(ring, 0, &clip, nullptr), 1);
    EXPECT_EQ(clip, junk);

    // With both output pointers given, they are cleared before the ring itself is checked.
    EXPECT_EQ(tavrinel_replay_ring_clip_last(nullptr, 0, &clip, &has_clip), 1);
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(has_clip, 0);

    // Nothing to cut: only packets before the first keyframe.
    clip = junk;
    has_clip = 7;
    const TavrinelPacket early = packet(kVideo, 0, false);
    ASSERT_EQ(tavrinel_replay_ring_push(ring, &early), 0);
    // Having nothing to cut is a success, so a caller must look at has_clip and not just at the
    // status.
    EXPECT_EQ(tavrinel_replay_ring_clip_last(ring, 1000, &clip, &has_clip), 0);
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(has_clip, 0);
}

TEST_F(ReplayExports, ClipRecordsLendThePayloadAndOutliveTheRing) {
    ASSERT_EQ(tavrinel_replay_ring_add_stream(ring, kAudio, base(1, 48000)), 0);
    const std::array<std::uint8_t, 4> bytes = {9, 8, 7, 6};
    TavrinelPacket key = packet(kVideo, 1000, true, bytes.data(), bytes.size());
    key.pts = 1040;
    key.discard = 1;
    const TavrinelPacket audio = packet(kAudio, 50'000, false);  // empty payload
    ASSERT_EQ(tavrinel_replay_ring_push(ring, &key), 0);
    ASSERT_EQ(tavrinel_replay_ring_push(ring, &audio), 0);

    TavrinelReplayClip* clip = nullptr;
    std::uint8_t has_clip = 0;
    // The request is far longer than what is held, so the clip takes everything from the first
    // keyframe on.
    ASSERT_EQ(tavrinel_replay_ring_clip_last(ring, 60'000, &clip, &has_clip), 0);
    ASSERT_EQ(has_clip, 1);
    ASSERT_NE(clip, nullptr);
    tavrinel_replay_ring_close(ring);
    // Keeps TearDown from closing the ring a second time.
    ring = nullptr;

    ASSERT_EQ(tavrinel_replay_clip_packet_count(clip), 2u);
    TavrinelReplayClipPacket record{};
    ASSERT_EQ(tavrinel_replay_clip_packet_at(clip, 0, &record), 0);
    EXPECT_EQ(record.stream_id, kVideo);
    // Times are rebased to the opening keyframe's dts: 1000 becomes 0 and pts 1040 becomes 40,
    // while the duration is unchanged.
    EXPECT_EQ(record.dts, 0);
    EXPECT_EQ(record.pts, 40);
    EXPECT_EQ(record.duration, 20);
    EXPECT_EQ(record.keyframe, 1);
    EXPECT_EQ(record.discard, 1);
    EXPECT_EQ(record.stored, 0u);
    ASSERT_EQ(record.len, bytes.size());
    EXPECT_EQ(std::memcmp(record.data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(record.store_id, 0);
    EXPECT_EQ(record.offset, 0u);
    EXPECT_EQ(record.size, 0u);

    // The same record is reused, so the null data below also proves that fields from the previous
    // packet are overwritten.
    ASSERT_EQ(tavrinel_replay_clip_packet_at(clip, 1, &record), 0);
    EXPECT_EQ(record.stream_id, kAudio);
    EXPECT_EQ(record.dts, 2000);  // 50000 - 48000, the keyframe's decode time in 48 kHz ticks
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.len, 0u);

    std::uint64_t duration = 0;
    ASSERT_EQ(tavrinel_replay_clip_duration_ms(clip, &duration), 0);
    // The fraction is dropped, and the last packet's own duration isn't counted: adding its 20
    // ticks would give 42.08 ms and an answer of 42.
    EXPECT_EQ(duration, 41u);  // 1041.666 ms of audio minus the keyframe's 1000 ms
    tavrinel_replay_clip_free(clip);
}

TEST_F(ReplayExports, ClipReadsCheckTheirArgumentsAndLeaveTheRecordOnFailure) {
    const TavrinelPacket key = packet(kVideo, 0, true);
    ASSERT_EQ(tavrinel_replay_ring_push(ring, &key), 0);
    TavrinelReplayClip* clip = nullptr;
    std::uint8_t has_clip = 0;
    ASSERT_EQ(tavrinel_replay_ring_clip_last(ring, 0, &clip, &has_clip), 0);

    TavrinelReplayClipPacket record{};
    record.stream_id = 77;
    std::uint64_t duration = 5;
    EXPECT_EQ(tavrinel_replay_clip_packet_count(nullptr), 0u);
    EXPECT_EQ(tavrinel_replay_clip_packet_at(nullptr, 0, &record), 1);
    EXPECT_EQ(tavrinel_replay_clip_packet_at(clip, 0, nullptr), 1);
    EXPECT_EQ(tavrinel_replay_clip_packet_at(clip, 1, &record), 1);  // index == count
    EXPECT_EQ(tavrinel_replay_clip_duration_ms(nullptr, &duration), 1);
    EXPECT_EQ(tavrinel_replay_clip_duration_ms(clip, nullptr), 1);
    EXPECT_EQ(record.stream_id, 77u);
    EXPECT_EQ(duration, 5u);

    // A clip has no poisoned state: a fault answers 7 once, and the next call works.
    fault_seam::arm();
    EXPECT_EQ(tavrinel_replay_clip_packet_at(clip, 0, &record), 7);
    EXPECT_EQ(record.stream_id, 77u);
    fault_seam::arm();
    // The count has no status to return, so a fault reads as 0, the same answer as for a null
    // clip.
    EXPECT_EQ(tavrinel_replay_clip_packet_count(clip), 0u);
    EXPECT_EQ(tavrinel_replay_clip_packet_count(clip), 1u);
    EXPECT_EQ(tavrinel_replay_clip_packet_at(clip, 0, &record), 0);
    EXPECT_EQ(record.stream_id, kVideo);
    tavrinel_replay_clip_free(clip);
}

TEST_F(ReplayExports, AFaultPoisonsTheRingForEveryLaterCall) {
    const TavrinelPacket key = packet(kVideo, 0, true);
    ASSERT_EQ(tavrinel_replay_ring_push(ring, &key), 0);
    TavrinelReplayClip* kept = nullptr;
    std::uint8_t has_clip = 0;
    ASSERT_EQ(tavrinel_replay_ring_clip_last(ring, 0, &kept, &has_clip), 0);

    // Either kind of fault answers 7 once and poisons the ring, so each pass needs a new one.
    for (const fault_seam::Kind kind : {fault_seam::Kind::Fault, fault_seam::Kind::OutOfMemory}) {
        TavrinelReplayRingConfig c = config();
        TavrinelReplayRing* r = nullptr;
        ASSERT_EQ(tavrinel_replay_ring_create(&c, &r), 0);
        fault_seam::arm(kind);
        TavrinelReplayClip* clip = reinterpret_cast<TavrinelReplayClip*>(&c);
        has_clip = 9;
        EXPECT_EQ(tavrinel_replay_ring_clip_last(r, 0, &clip, &has_clip), 7);
        EXPECT_EQ(clip, nullptr);
        EXPECT_EQ(has_clip, 0);
        EXPECT_EQ(tavrinel_replay_ring_push(r, &key), 8);
        tavrinel_replay_ring_close(r);
    }

    poison();
    const TavrinelPacket bad = packet(kVideo, 0, true, nullptr, 4);
    TavrinelStoredPacketRef ref{};
    std::uint64_t span = 3;
    TavrinelReplayClip* clip = nullptr;
    EXPECT_EQ(tavrinel_replay_ring_push(ring, &bad), 1);  // the packet is checked before the ring
    EXPECT_EQ(tavrinel_replay_ring_push(ring, &key), 8);
    // This ring is in memory, where a stored push would normally answer 2; the poisoned state is
    // reported ahead of the mode.
    EXPECT_EQ(tavrinel_replay_ring_push_stored(ring, &key, &ref), 8);
    EXPECT_EQ(tavrinel_replay_ring_push_stored(ring, &key, nullptr), 1);
    EXPECT_EQ(tavrinel_replay_ring_add_stream(ring, kAudio, base(1, 48000)), 8);
    // Unlike a push with a bad packet, a degenerate time base is not looked at first here: the
    // poisoned ring answers 8, where a healthy one answers 1.
    EXPECT_EQ(tavrinel_replay_ring_add_stream(ring, kAudio, base(0, 48000)), 8);
    EXPECT_EQ(tavrinel_replay_ring_span_ms(ring, &span), 8);
    EXPECT_EQ(span, 3u);
    EXPECT_EQ(tavrinel_replay_ring_span_ms(ring, nullptr), 1);
    // Even a poisoned ring leaves the caller with a null clip and has_clip 0, so there is nothing
    // to free.
    EXPECT_EQ(tavrinel_replay_ring_clip_last(ring, 0, &clip, &has_clip), 8);
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(has_clip, 0);

    // A clip cut before the fault is untouched by it.
    EXPECT_EQ(tavrinel_replay_clip_packet_count(kept), 1u);
    tavrinel_replay_clip_free(kept);
}

// Needs no fixture and no expectation: returning from both calls is the whole check.
TEST(ReplayExportsClose, AcceptsNull) {
    tavrinel_replay_ring_close(nullptr);
    tavrinel_replay_clip_free(nullptr);
}

}  // namespace
}  // namespace tavrinel::ffi
