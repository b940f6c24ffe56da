// The WebM adapter: time conversion to milliseconds, registration and push refusals.

#include "container/generic/webm_mux_adapter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace tavrinel::container::generic {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using webm::WebMMuxError;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Halves go up, towards plus infinity, not away from zero: 48024 ticks of 1/48000 s are 1000.5 ms
// and give 1001, while -45 ticks of 1/90000 s are -0.5 ms and give 0.
TEST(WebMTimecodes, AreTheNearestMillisecond) {
    struct Case {
        const char* name;
        std::int64_t t;
        TimeBase time_base;
        std::optional<std::int64_t> ms;
    };
    // A result that does not fit 64 bits is nullopt, not a clamped value, but a wide intermediate
    // product must not spoil one that fits. With numerator 2^64 - 1 over 2^31, one tick is just
    // under 8589934592000 ms and rounds up to it. kMax ends in 807, so dividing it by 1000 rounds
    // up, hence the + 1.
    const Case cases[] = {
        {"milliseconds stay", 1234, {1, 1000}, 1234},
        {"a half rounds up", 48024, {1, 48000}, 1001},
        {"below a half rounds down", 48023, {1, 48000}, 1000},
        {"a negative half rounds up", -45, {1, 90000}, 0},
        {"just below a negative half", -46, {1, 90000}, -1},
        {"NTSC frames", 1, {1001, 30000}, 33},
        {"seconds", 7, {1, 1}, 7000},
        {"a numerator of 2^64 - 1",
         1,
         {std::numeric_limits<std::uint64_t>::max(), 1u << 31},
         8589934592000},
        {"zero den", 1, {1, 0}, std::nullopt},
        {"beyond the range", kMax, {1, 1}, std::nullopt},
        {"beyond the range below", kMin, {1, 1}, std::nullopt},
        {"the largest time at microseconds", kMax, {1, 1000000}, kMax / 1000 + 1},
        {"the smallest time with the largest numerator",
         kMin,
         {std::numeric_limits<std::uint64_t>::max(), 1},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_milliseconds(c.t, c.time_base), c.ms);
    }
}

StreamInfo stream(std::uint32_t id, Codec codec, StreamKind kind = StreamKind::Video) {
    StreamInfo s;
    s.kind = kind;
    s.codec = codec;
    s.stream_id = id;
    // 90 ticks make one millisecond, the ratio behind the pts values pushed below.
    s.time_base = {1, 90000};
    return s;
}

MediaPacket packet(std::uint32_t id, std::int64_t pts) {
    MediaPacket p;
    p.payload = Bytes::copy_of(Bytes8{4, 5});
    p.pts = pts;
    p.stream_id = id;
    p.keyframe = true;
    return p;
}

// A refused track must not claim its number: 1 is turned down for its codec and then for its time
// base, and is still free for the Vp9 track.
TEST(WebMMuxAdapter, RefusalsCarryWhatWasRefused) {
    WebMMuxAdapter adapter;
    EXPECT_EQ(adapter.add_track(stream(1, Codec::Mp3)).error(),
              WebMMuxAdapterError::no_codec_id(Codec::Mp3));
    EXPECT_EQ(adapter.add_track(stream(0, Codec::Vp9)).error(),
              WebMMuxAdapterError::mux(WebMMuxError::track_number_zero()));
    // A zero numerator would make every time 0: refused when the track is added.
    StreamInfo timeless = stream(1, Codec::Vp9);
    timeless.time_base = {0, 90000};
    EXPECT_EQ(adapter.add_track(timeless).error(), WebMMuxAdapterError::mux(WebMMuxError::zero_time_base()));
    ASSERT_TRUE(adapter.add_track(stream(1, Codec::Vp9)));
    EXPECT_EQ(adapter.add_track(stream(1, Codec::Opus, StreamKind::Audio)).error(),
              WebMMuxAdapterError::mux(WebMMuxError::duplicate_track_number(1)));
    // Stream 1 is registered by now, but before begin() its packets get the same error as those of
    // an unknown stream.
    EXPECT_EQ(adapter.push_packet(packet(1, 0)).error(),
              WebMMuxAdapterError::unregistered_stream(1));

    adapter.begin();
    // begin() closes the track list, so even an unused number is refused after it.
    EXPECT_EQ(adapter.add_track(stream(2, Codec::Opus, StreamKind::Audio)).error(),
              WebMMuxAdapterError::unregistered_stream(2));
    EXPECT_EQ(adapter.push_packet(packet(3, 0)).error(),
              WebMMuxAdapterError::unregistered_stream(3));
    // Down to 32,768 ms before 0; -32,768.5 ms rounds to -32,768.
    EXPECT_EQ(adapter.push_packet(packet(1, -2'949'166)).error(),
              WebMMuxAdapterError::mux(WebMMuxError::timecode_out_of_range()));
    // -2,949,165 / 90 is -32,768.5 and rounds up to the lowest time accepted; one tick earlier
    // rounds to -32,769. The refusal above does not stop later packets.
    ASSERT_TRUE(adapter.push_packet(packet(1, -2'949'165)));
    ASSERT_TRUE(adapter.push_packet(packet(1, -45)));  // rounds to 0 ms
    ASSERT_TRUE(adapter.push_packet(packet(1, 90000)));
    adapter.flush();
    Bytes8 out;
    EXPECT_GT(adapter.poll_bytes(out), 0u);
    // Only one of the six add_track calls succeeded.
    EXPECT_EQ(adapter.tracks().size(), 1u);
}

}  // namespace
}  // namespace tavrinel::container::generic
