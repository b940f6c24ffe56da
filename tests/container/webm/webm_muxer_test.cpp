// The WebM writer's bytes: header, Clusters and their choice, SimpleBlocks and lacing, refusals,
// and the drain.

#include "container/webm/webm_muxer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "container/webm/ebml_test_support.hpp"

namespace tavrinel::container::webm {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using testing::bytes_of;
using testing::Element;
using testing::elements_in;

// The ID constants keep their length marker bits, so they match the bytes as written: kSegment is
// the same 0x18, 0x53, 0x80, 0x67 that the header test expects.
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kCluster = 0x1F43B675;

// Fills the picture and the sound fields whatever the type, so the tests can see that a video
// entry leaves out rate and channels and an audio entry leaves out the picture size. A type other
// than video gets the Opus codec ID.
WebMTrack track(std::uint64_t number, std::uint8_t type = kTrackTypeVideo) {
    WebMTrack t;
    t.track_number = number;
    t.track_type = type;
    t.codec_id = type == kTrackTypeVideo ? "V_VP9" : "A_OPUS";
    t.pixel_width = 64;
    t.pixel_height = 48;
    t.sampling_frequency = 48000.0;
    t.channels = 2;
    return t;
}

// Takes what the muxer has ready into a fresh vector. Bytes are handed out once, so a second drain
// with nothing closed in between is empty.
Bytes8 drain(WebMMuxer& muxer) {
    Bytes8 out;
    muxer.poll_bytes(out);
    return out;
}

// The top-level elements inside the Segment of a whole stream.
std::vector<Element> segment_children(const Bytes8& stream) {
    const auto top = elements_in(stream);
    EXPECT_EQ(top.size(), 2u);
    // EXPECT_EQ does not leave the function, so this return keeps top[1] from being read when it
    // is not there. The Segment must have no size: its body then runs to the end of the stream,
    // and Clusters can be appended after the header was drained.
    if (top.size() != 2 || top[1].id != kSegment) return {};
    EXPECT_FALSE(top[1].size.has_value());
    return elements_in(top[1].body);
}

struct Block {
    std::int64_t cluster_timecode;
    std::int16_t relative;
    std::uint8_t flags;
    std::size_t size;  // of the frames
};

// Flattens the Clusters into one list in stream order, giving each block the timecode of its
// Cluster, so that absolute time is cluster_timecode + relative.
std::vector<Block> blocks_of(const Bytes8& stream) {
    std::vector<Block> out;
    for (const Element& e : segment_children(stream)) {
        if (e.id != kCluster) continue;
        const auto children = elements_in(e.body);
        // The Timecode has to be the first child, because the blocks after it are relative to it.
        EXPECT_EQ(children.at(0).id, 0xE7u);
        std::int64_t timecode = 0;
        // Big-endian and unsigned: the bytes 0x9C, 0x40 give 0x9C40 = 40000.
        for (std::uint8_t b : children[0].body) timecode = (timecode << 8) | b;
        for (std::size_t i = 1; i < children.size(); ++i) {
            const auto body = children[i].body;
            EXPECT_EQ(children[i].id, 0xA3u);
            // Byte 0 is the track number as a one-byte VINT, which holds for the small numbers
            // used here. Bytes 1 and 2 are a signed big-endian offset, so the cast turns 0x8000
            // into -32768. Byte 3 is the flags, and the rest counts as frame data, which is exact
            // for a block without lacing.
            out.push_back({timecode, static_cast<std::int16_t>((body[1] << 8) | body[2]), body[3],
                           body.size() - 4});
        }
    }
    return out;
}

TEST(WebMMuxer, HeaderWithoutTracksIsEbmlHeaderSegmentAndInfo) {
    WebMMuxer muxer;
    muxer.begin();
    const Bytes8 written = drain(muxer);
    // The size byte 0x9F means 31, and with 4 bytes of ID and 1 of size that makes 36. A size of
    // 0x1F, 0xFF, 0xFF, 0xFF has its value bits all set, which EBML reserves for unknown. The Info
    // body ends in 0x0F4240 = 1,000,000 ns, so a timecode tick is one millisecond.
    const Bytes8 expected = {
        0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01, 0x42, 0xF7, 0x81, 0x01,
        0x42, 0xF2, 0x81, 0x04, 0x42, 0xF3, 0x81, 0x08, 0x42, 0x82, 0x84, 'w',  'e',
        'b',  'm',  0x42, 0x87, 0x81, 0x02, 0x42, 0x85, 0x81, 0x02,  // EBML header, 36 bytes
        0x18, 0x53, 0x80, 0x67, 0x1F, 0xFF, 0xFF, 0xFF,              // Segment, unknown size
        0x15, 0x49, 0xA9, 0x66, 0x87, 0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40};  // Info
    EXPECT_EQ(written, expected);
    muxer.begin();
    EXPECT_TRUE(drain(muxer).empty()) << "a second begin wrote the header again";
}

TEST(WebMMuxer, TracksAreDescribedInInsertionOrder) {
    WebMMuxer muxer;
    WebMTrack video = track(1);
    // An empty value is still written, as 0x63, 0xA2 with size 0x80. The audio track leaves it
    // unset and its entry has no such element.
    video.codec_private = Bytes();  // present but empty
    ASSERT_TRUE(muxer.add_track(video));
    ASSERT_TRUE(muxer.add_track(track(2, kTrackTypeAudio)));
    ASSERT_TRUE(muxer.add_track(track(3, 0)));  // neither video nor audio: described as audio
    // Both refusals must leave the track list as it was: the header below still has three entries.
    EXPECT_EQ(muxer.add_track(track(0)).error(), WebMMuxError::track_number_zero());
    EXPECT_EQ(muxer.add_track(track(2)).error(), WebMMuxError::duplicate_track_number(2));
    muxer.begin();
    const Bytes8 header = drain(muxer);
    const auto children = segment_children(header);
    ASSERT_EQ(children.size(), 2u);
    ASSERT_EQ(children[1].id, kTracks);
    const auto entries = elements_in(children[1].body);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(bytes_of(entries[0].body),
              (Bytes8{0xD7, 0x81, 0x01, 0x83, 0x81, 0x01, 0x86, 0x85, 'V', '_',  'V',  'P',
                      '9',  0x63, 0xA2, 0x80, 0xE0, 0x86, 0xB0, 0x81, 64,  0xBA, 0x81, 48}));
    // The sampling rate is an eight-byte float: 48000.0 is 0x40E7700000000000. The audio group's
    // size 0x8D is 13, from 10 bytes for the rate element and 3 for the channels.
    EXPECT_EQ(bytes_of(entries[1].body),
              (Bytes8{0xD7, 0x81, 0x02, 0x83, 0x81, 0x02, 0x86, 0x86, 'A',  '_',
                      'O',  'P',  'U',  'S',  0xE1, 0x8D, 0xB5, 0x88, 0x40, 0xE7,
                      0x70, 0,    0,    0,    0,    0,    0x9F, 0x81, 0x02}));
    EXPECT_EQ(elements_in(entries[2].body).back().id, 0xE1u);
}

TEST(WebMMuxer, ClustersCloseWhenFullOrOutOfTheRelativeRange) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> timecodes;
        std::vector<std::int64_t> cluster_of_each;
        std::size_t clusters;
    };
    // At one timecode each offset is 0, so range cannot split these frames and the second Cluster
    // comes from the first being full. It opens at 5 as well, which lets the same list serve as
    // input and expectation.
    const std::vector<std::int64_t> same(33, 5);
    // The offset must fit 16 signed bits. From a Cluster at 40000, 7232 is -32768 and joins, while
    // 7231 would be -32769 and opens its own.
    const Case cases[] = {
        {"33 frames at one timecode", same, same, 2},
        {"32767 joins, 32768 opens", {0, 32767, 32768}, {0, 0, 32768}, 2},
        {"one earlier joins", {100, 99}, {100, 100}, 1},
        {"32768 earlier joins, 32769 earlier opens", {40000, 7232, 7231}, {40000, 40000, 7231}, 2},
        // Cluster timecodes are unsigned: a frame before 0 sits in a Cluster at 0, exactly.
        {"before 0 opens a Cluster at 0", {-7, 0, 13}, {0, 0, 0}, 1},
        {"32768 before 0 is the earliest", {-32768, -1}, {0, 0}, 1},
        {"before 0 after a later Cluster opens one at 0", {40000, -5}, {40000, 0}, 2},
        {"before 0 joins a Cluster it reaches", {5, -3}, {5, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebMMuxer muxer;
        ASSERT_TRUE(muxer.add_track(track(1)));
        muxer.begin();
        const Bytes8 frame = {0xAB};
        for (std::int64_t t : c.timecodes) ASSERT_TRUE(muxer.push_frame(1, t, true, frame));
        muxer.flush_cluster();
        const Bytes8 stream = drain(muxer);
        const auto blocks = blocks_of(stream);
        ASSERT_EQ(blocks.size(), c.timecodes.size());
        std::size_t clusters = 0;
        for (const Element& e : segment_children(stream)) clusters += e.id == kCluster;
        EXPECT_EQ(clusters, c.clusters);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].cluster_timecode, c.cluster_of_each[i]) << i;
            EXPECT_EQ(blocks[i].cluster_timecode + blocks[i].relative, c.timecodes[i]) << i;
            // The keyframe bit alone, with the lacing bits clear.
            EXPECT_EQ(blocks[i].flags, 0x80);
        }
    }
}

TEST(WebMMuxer, RefusedFramesWriteNothing) {
    WebMMuxer muxer;
    ASSERT_TRUE(muxer.add_track(track(1)));
    ASSERT_TRUE(muxer.add_track(track(2)));
    muxer.begin();
    (void)drain(muxer);
    const Bytes8 frame = {1};
    EXPECT_EQ(muxer.push_frame(7, 0, true, frame).error(),
              WebMMuxError::unregistered_track_number(7));
    // A Cluster starts at 0 at the earliest and an offset reaches down to -32768, so -32769 is the
    // first timecode that no Cluster can hold.
    EXPECT_EQ(muxer.push_frame(1, -32769, true, frame).error(), WebMMuxError::timecode_out_of_range());
    EXPECT_EQ(muxer.push_laced_frames(1, -40000, true, {frame, frame}).error(),
              WebMMuxError::timecode_out_of_range());
    // Track 7 is not registered either, so this pins the order of the checks: the number of frames
    // in the lace is judged before the track. The block stores that number less one in a single
    // byte, hence 256 at most.
    EXPECT_EQ(muxer.push_laced_frames(7, 0, true, {}).error(), WebMMuxError::empty_lace());
    const std::vector<std::span<const std::uint8_t>> many(257, frame);
    EXPECT_EQ(muxer.push_laced_frames(7, 0, true, many).error(),
              WebMMuxError::too_many_laced_frames(257));
    EXPECT_EQ(muxer.push_laced_frames(7, 0, true, {frame, frame}).error(),
              WebMMuxError::unregistered_track_number(7));
    muxer.flush_cluster();
    EXPECT_TRUE(drain(muxer).empty()) << "a refused frame opened a Cluster";
}

TEST(WebMMuxer, AClusterReachesTheOutputOnlyWhenItCloses) {
    WebMMuxer muxer;
    ASSERT_TRUE(muxer.add_track(track(1)));
    muxer.begin();
    const Bytes8 frame = {1, 2, 3};
    ASSERT_TRUE(muxer.push_frame(1, 10, false, frame));
    const Bytes8 header = drain(muxer);
    EXPECT_EQ(segment_children(header).size(), 2u);  // Info and Tracks only
    EXPECT_TRUE(drain(muxer).empty());
    muxer.flush_cluster();
    const Bytes8 cluster = drain(muxer);
    // The Cluster size 0x8C is 12: three bytes of Timecode, two of block ID and size, and seven of
    // block body. The flags byte is 0 because the frame was pushed as no keyframe.
    EXPECT_EQ(cluster, (Bytes8{0x1F, 0x43, 0xB6, 0x75, 0x8C, 0xE7, 0x81, 10, 0xA3, 0x87, 0x81, 0x00,
                               0x00, 0x00, 1, 2, 3}));
    // The muxer stays usable: the next frame opens a new Cluster.
    ASSERT_TRUE(muxer.push_frame(1, 20, true, frame));
    muxer.flush_cluster();
    // Pieces drained at different times must parse as one stream once joined in order.
    EXPECT_EQ(blocks_of([&] {
                  Bytes8 all = header;
                  all.insert(all.end(), cluster.begin(), cluster.end());
                  const Bytes8 more = drain(muxer);
                  all.insert(all.end(), more.begin(), more.end());
                  return all;
              }())
                  .size(),
              2u);
}

TEST(WebMMuxer, LacedFramesShareOneBlock) {
    WebMMuxer muxer;
    ASSERT_TRUE(muxer.add_track(track(1)));
    muxer.begin();
    (void)drain(muxer);
    const Bytes8 a(100, 0xA), b(90, 0xB), c(95, 0xC);
    // In the expected bytes, flags 0x86 are the keyframe bit and EBML lacing (0x06). A one-byte
    // signed VINT is biased by 63, so 90 - 100 = -10 becomes 53, and with the marker bit 0xB5. A
    // reader finds the third size by subtraction: 285 - 100 - 90 = 95.
    ASSERT_TRUE(muxer.push_laced_frames(1, 0, true, {a, b, c}));
    ASSERT_TRUE(muxer.push_laced_frames(1, 1, false, {a}));  // one frame: a plain block
    muxer.flush_cluster();
    const Bytes8 cluster = drain(muxer);
    const auto children = elements_in(elements_in(cluster).at(0).body);
    ASSERT_EQ(children.size(), 3u);
    const Bytes8 laced = bytes_of(children[1].body);
    // TrackNumber, relative timecode, flags, then frames - 1, 100, and 90 - 100 as a signed VINT;
    // the last size is not written.
    ASSERT_EQ(laced.size(), 7u + 285u);
    EXPECT_EQ(Bytes8(laced.begin(), laced.begin() + 7),
              (Bytes8{0x81, 0x00, 0x00, 0x86, 0x02, 0xE4, 0xB5}));
    EXPECT_EQ(laced[7], 0xA);
    EXPECT_EQ(laced.back(), 0xC);
    const Bytes8 plain = bytes_of(children[2].body);
    EXPECT_EQ(Bytes8(plain.begin(), plain.begin() + 4), (Bytes8{0x81, 0x00, 0x01, 0x00}));
    EXPECT_EQ(plain.size(), 104u);
}

TEST(WebMMuxer, DrainingALargeOutputKeepsEveryByteOnce) {
    WebMMuxer muxer(1'000'000, 1);  // one block per Cluster
    ASSERT_TRUE(muxer.add_track(track(1)));
    muxer.begin();
    Bytes8 all;
    muxer.poll_bytes(all);
    const Bytes8 frame(40'000, 0x5A);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(muxer.push_frame(1, i, true, frame));
        // Pushing frame i closes the Cluster of frame i - 1, so output is taken while another
        // Cluster is still open. The poll must append to what the vector already holds. The last
        // Cluster comes out after the flush, and then a poll reports 0 bytes.
        muxer.poll_bytes(all);
    }
    muxer.flush_cluster();
    EXPECT_GT(muxer.poll_bytes(all), 0u);
    EXPECT_EQ(muxer.poll_bytes(all), 0u);
    const auto blocks = blocks_of(all);
    ASSERT_EQ(blocks.size(), 6u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].cluster_timecode, static_cast<std::int64_t>(i));
        EXPECT_EQ(blocks[i].size, frame.size());
    }
}

}  // namespace
}  // namespace tavrinel::container::webm
