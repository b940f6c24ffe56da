// The fragmented MP4 adapter as the encode sessions drive it: registration answers the stream id,
// the order of operations, and the configuration stored after begin.

#include "container/generic/mp4_mux_adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "container/isobmff/mp4_test_support.hpp"

namespace tavrinel::container::generic {
namespace {

using isobmff::IsoBmffError;

// Wraps a writer error as the adapter reports it, to tell it apart from errors of the adapter's
// own such as no_sample_entry.
Mp4MuxAdapterError writer(IsoBmffError error) { return Mp4MuxAdapterError::mux(error); }
using Bytes8 = std::vector<std::uint8_t>;

// The configuration stays empty, which the test of late configurations relies on.
StreamInfo video(std::uint32_t id, Codec codec = Codec::Av1) {
    StreamInfo s;
    s.kind = StreamKind::Video;
    s.codec = codec;
    s.stream_id = id;
    s.time_base = {1, 90000};
    s.width = 64;
    s.height = 48;
    return s;
}

MediaPacket packet(std::uint32_t id, std::int64_t t, bool key) {
    MediaPacket p;
    p.payload = Bytes::copy_of(Bytes8{1, 2, 3});
    // Equal times mean no reordering, and at 90000 ticks a second the duration of 3000 is 1/30 s.
    p.pts = p.dts = t;
    p.duration = 3000;
    p.stream_id = id;
    p.keyframe = key;
    return p;
}

TEST(Mp4MuxAdapter, RegistersTracksOnlyBeforeBegin) {
    Mp4MuxAdapter adapter;
    const auto added = adapter.add_track(video(7));
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(added.value(), 7u);
    // An id can be registered once; the duplicate and the codec without a sample entry both leave
    // the track list at one entry.
    EXPECT_EQ(adapter.add_track(video(7)).error(), writer(IsoBmffError::invalid_track()));
    EXPECT_EQ(adapter.add_track(video(8, Codec::Mp3)).error(),
              Mp4MuxAdapterError::no_sample_entry(Codec::Mp3));
    EXPECT_EQ(adapter.tracks().size(), 1u);

    Bytes8 out;
    // The id is registered, so this refusal is due to the missing begin. A flush at this point
    // yields no bytes either.
    EXPECT_EQ(adapter.push_packet(packet(7, 0, true)).error(), writer(IsoBmffError::invalid_sample()));
    adapter.flush();
    EXPECT_EQ(adapter.poll_bytes(out), 0u);

    adapter.begin();
    EXPECT_TRUE(adapter.begun());
    // Id 9 was never used, so it is begin that closes registration; a packet for it is then
    // refused as an invalid sample.
    EXPECT_EQ(adapter.add_track(video(9)).error(), writer(IsoBmffError::invalid_track()));
    EXPECT_EQ(adapter.push_packet(packet(9, 0, true)).error(), writer(IsoBmffError::invalid_sample()));
    ASSERT_TRUE(adapter.push_packet(packet(7, 0, true)));
    // The flush closes the fragment, so the single packet comes out in exactly one moof.
    adapter.flush();
    EXPECT_GT(adapter.poll_bytes(out), 0u);
    EXPECT_EQ(isobmff::testing::find_all(out, "moof").size(), 1u);
}

TEST(Mp4MuxAdapter, ConfigurationSetAfterBeginReachesTheInitialisationSegment) {
    const Bytes8 av1c = {0x81, 0x00, 0x0C, 0x00};
    const Bytes8 other = {0x81, 0x01, 0x02, 0x03};
    Mp4MuxAdapter adapter;
    ASSERT_TRUE(adapter.add_track(video(0)).ok());
    adapter.set_track_config(0, Bytes::copy_of(other));  // before begin: dropped
    adapter.begin();
    adapter.set_track_config(0, Bytes::copy_of(av1c));
    adapter.set_track_config(0, Bytes::copy_of(other));  // the track has one now: dropped
    ASSERT_TRUE(adapter.push_packet(packet(0, 0, true)));
    Bytes8 out;
    // No flush is needed here: the initialisation segment is already available after the first
    // packet.
    adapter.poll_bytes(out);
    const auto box = isobmff::testing::find_box(out, "moov/trak/mdia/minf/stbl/stsd/av01/av1C");
    // The box bytes include the 8-byte size and type, so the four configuration bytes make 12 in
    // all and start at offset 8.
    ASSERT_EQ(box.bytes.size(), 8u + av1c.size());
    EXPECT_TRUE(std::equal(av1c.begin(), av1c.end(), box.bytes.begin() + 8));
}

TEST(Mp4MuxAdapter, ASecondBeginStartsAFreshDefaultWriter) {
    Mp4MuxAdapter adapter = Mp4MuxAdapter::with_fragment_batch(1);
    adapter.enable_placements();
    ASSERT_TRUE(adapter.add_track(video(1)).ok());
    adapter.begin();
    // Leaves a sample with the first writer, so that there is something for the second begin to
    // discard.
    ASSERT_TRUE(adapter.push_packet(packet(1, 0, true)));
    adapter.begin();
    Bytes8 out;
    std::vector<isobmff::SamplePlacement> placements;
    EXPECT_EQ(adapter.poll_bytes(out), 0u);  // the old writer's output went with it
    adapter.poll_placements(placements);
    EXPECT_TRUE(placements.empty());
    // The new writer starts without tracks, so a packet for stream 1 is refused even though
    // tracks() still lists that stream.
    EXPECT_EQ(adapter.push_packet(packet(1, 3000, true)).error(),
              writer(IsoBmffError::invalid_sample()));
    EXPECT_EQ(adapter.tracks().size(), 1u);  // the list of registered streams is kept
}

}  // namespace
}  // namespace tavrinel::container::generic
