// The reader as the exports see it: stream descriptions kept in step with the PMT, packets as
// MediaPackets, and reading that goes on past what the reader could not use.

#include <gtest/gtest.h>

#include "container/mpegts/ts_media_demuxer.hpp"
#include "ts_test_support.hpp"

namespace tavrinel::container::mpegts {
namespace {

using testing::media_packet;
using testing::ReaderOutput;

struct MediaReadout {
    ReaderOutput polled;
    std::vector<MediaPacket> finished;

    friend bool operator==(const MediaReadout&, const MediaReadout&) = default;
};

void PrintTo(const MediaReadout& r, std::ostream* os) {
    *os << r.polled.packets.size() << " polled, " << r.finished.size() << " finished, "
        << r.polled.streams.size() << " streams";
}

// Reads the input with a fresh reader for each chunk size, so no state carries over between runs.
// Polling after every piece separates the packets that come out while bytes still arrive from
// those that only finish() releases.
MediaReadout read_media(std::span<const std::uint8_t> input) {
    return testing::expect_chunking_invariant([&](std::size_t chunk) {
        TsMediaDemuxer reader;
        MediaReadout out;
        const auto drain = [&] {
            for (MediaPacket& packet : testing::poll_all(reader))
                out.polled.packets.push_back(std::move(packet));
        };
        testing::push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
            EXPECT_TRUE(reader.push_bytes(piece).ok());
            drain();
        });
        drain();
        out.finished = reader.finish();
        // Taken last, because the reader updates its descriptions while it is polled, not when
        // bytes are pushed.
        out.polled.streams = reader.streams();
        return out;
    });
}

StreamInfo description(bool video, Codec codec, std::uint32_t pid) {
    StreamInfo s;
    s.kind = video ? StreamKind::Video : StreamKind::Audio;
    s.codec = codec;
    s.stream_id = pid;
    s.time_base = TimeBase{1, 90000};
    return s;
}

// An access unit is held until the next one starts on its PID. The second unit on 0x100 therefore
// releases the first to polling, while the audio unit and the second video unit have no successor
// and wait for finish(). There 0x100 comes before 0x101, although the audio unit stood earlier in
// the input.
TEST(TsMediaDemuxer, DescribesThePmtsStreamsAndConvertsPackets) {
    Bytes8 in =
        tables({{0x1B, 0x100, {}}, {0x24, 0x102, {}}, {0x0F, 0x101, {}}, {0x03, 0x103, {}}});
    append(in, pes_packets(0x100, access_unit(9), 7200, 3600, true));
    append(in, pes_packets(0x101, access_unit(4), 1800));
    append(in, pes_packets(0x100, access_unit(2), 10800, std::nullopt, false, 1));

    const MediaReadout read = read_media(in);
    EXPECT_EQ(read.polled.streams,
              (std::vector<StreamInfo>{
                  description(true, Codec::H264, 0x100), description(true, Codec::Hevc, 0x102),
                  description(false, Codec::Aac, 0x101), description(false, Codec::Mp3, 0x103)}));
    EXPECT_EQ(read.polled.packets,
              (std::vector<MediaPacket>{media_packet(0x100, 7200, 3600, 0, true, access_unit(9))}));
    // Without a DTS the dts is the pts.
    EXPECT_EQ(read.finished,
              (std::vector<MediaPacket>{media_packet(0x100, 10800, 10800, 0, false, access_unit(2)),
                                        media_packet(0x101, 1800, 1800, 0, false, access_unit(4))}));
}

// Each step pushes a new PMT and then polls, since only polling makes the reader parse it. The
// stream count stays at one throughout, so a reader that compared only the number of streams would
// keep a stale description and fail here.
TEST(TsMediaDemuxer, RebuildsDescriptionsWhenThePmtsContentChanges) {
    TsMediaDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(tables({{0x1B, 0x100, {}}})).ok());
    EXPECT_TRUE(reader.streams().empty());  // nothing is read by a push
    EXPECT_TRUE(testing::poll_all(reader).empty());
    ASSERT_EQ(reader.streams().size(), 1u);
    EXPECT_EQ(reader.streams()[0].codec, Codec::H264);

    // Same number of streams, another stream type.
    ASSERT_TRUE(
        reader.push_bytes(section_packets(0x1000, pmt_section(1, {{0x24, 0x100, {}}}), 1)).ok());
    EXPECT_TRUE(testing::poll_all(reader).empty());
    ASSERT_EQ(reader.streams().size(), 1u);
    EXPECT_EQ(reader.streams()[0].codec, Codec::Hevc);

    // Same number of streams, another PID: packets of the PID that left are not handed out.
    ASSERT_TRUE(reader.push_bytes(pes_packets(0x100, access_unit(3), 90)).ok());
    ASSERT_TRUE(
        reader.push_bytes(section_packets(0x1000, pmt_section(1, {{0x24, 0x200, {}}}), 2)).ok());
    EXPECT_TRUE(testing::poll_all(reader).empty());
    ASSERT_EQ(reader.streams().size(), 1u);
    EXPECT_EQ(reader.streams()[0].stream_id, 0x200u);
    EXPECT_TRUE(reader.finish().empty());
}

// Two stray bytes sit between two good access units, so the byte after the first unit's packets is
// not a sync byte.
TEST(TsMediaDemuxer, ReportsDamageOnceAndReadsOnPastIt) {
    Bytes8 in = tables({{0x1B, 0x100, {}}});
    append(in, pes_packets(0x100, access_unit(9), 7200, 3600, true));
    append(in, testing::hex_bytes("12 34"));
    append(in, pes_packets(0x100, access_unit(2), 10800, std::nullopt, false, 1));
    append(in, raw_packet(0x1F, 0xFF, 0x10));

    TsMediaDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(in).ok());
    // The error comes out before the packet with pts 7200, even though that unit lies ahead of the
    // damage. The unit is complete only once the next one on its PID has started, and that start
    // lies behind the stray bytes.
    const auto damaged = reader.poll_packet();
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error(), TsError::bad_sync_byte());
    // Damage of this kind is not final: the next poll must go on and deliver the pending unit.
    EXPECT_FALSE(reader.stopped());
    const auto packet = reader.poll_packet();
    ASSERT_TRUE(packet.ok());
    ASSERT_TRUE(packet.value());
    EXPECT_EQ(packet.value()->pts, 7200);
    // The unit with pts 10800 has no successor on its PID, so it is the one left for finish().
    EXPECT_EQ(read_media(in).finished.size(), 1u);
}

}  // namespace
}  // namespace tavrinel::container::mpegts
