/*
 * Runs ADTS bytes through AdtsDemuxer and compares the packets, the stream description and the
 * errors that come out. The input is built with AdtsMuxer, read from a fixture or spelled out in
 * hex, and two tests mux the packets again to get the same bytes back. Bytes go in through
 * push_bytes, and packets or an error are then polled. A malformed frame ends reading for good,
 * while input refused for its size leaves the reader usable.
 */
#include "container/adts/adts_demuxer.hpp"

#include <gtest/gtest.h>

#include "container/adts/adts_muxer.hpp"
#include "support/framing_test_support.hpp"

namespace tavrinel::container::adts {
namespace {

using tavrinel::testing::hex_bytes;
using tavrinel::testing::to_vector;
using tavrinel::testing::next_error;
using tavrinel::testing::poll_all;
using tavrinel::testing::read_all_chunkings;
using tavrinel::testing::ReaderOutput;

std::vector<std::uint8_t> adts_stream(std::uint32_t rate, std::uint8_t channels,
                                      const std::vector<std::vector<std::uint8_t>>& payloads) {
    const auto muxer = AdtsMuxer::create(rate, channels);
    EXPECT_TRUE(muxer);
    std::vector<std::uint8_t> out;
    for (const auto& payload : payloads) EXPECT_TRUE(muxer->push_packet(payload, out));
    return out;
}

MediaPacket frame(std::int64_t pts, std::span<const std::uint8_t> payload) {
    return tavrinel::testing::media_packet(0, pts, pts, 1024, true, payload);
}

// With a time base of one over the sample rate, a tick is one sample. Timestamps therefore step by
// 1024 a frame at 8000 Hz and at 48000 Hz alike.
StreamInfo aac_stream(std::uint32_t rate, std::uint16_t channels, std::string_view config) {
    return tavrinel::testing::audio_stream(Codec::Aac, 0, TimeBase{1, rate}, rate, channels,
                                           hex_bytes(config));
}

TEST(AdtsDemuxer, CountsSamplesWhateverTheRateAndRemuxesByteExact) {
    // The empty payload makes a frame that is all header; it must still come out as a packet and
    // move the time on by 1024. The 300 bytes need a frame length that does not fit in eight bits.
    const std::vector<std::vector<std::uint8_t>> payloads = {
        hex_bytes("21 10 05"), {}, std::vector<std::uint8_t>(300, 0x77)};
    // The AudioSpecificConfig: AAC LC (2), the frequency index (11 or 3), 2 channels.
    const struct {
        std::uint32_t rate;
        // Five bits of object type, four of frequency index and four of channels: 15 90 is 00010
        // 1011 0010 000, which reads 2, 11, 2.
        const char* config;
    } cases[] = {{8000, "15 90"}, {48000, "11 90"}};
    for (const auto& c : cases) {
        const std::uint32_t rate = c.rate;
        SCOPED_TRACE(rate);
        const auto stream = adts_stream(rate, 2, payloads);
        const ReaderOutput expected = {
            {frame(0, payloads[0]), frame(1024, payloads[1]), frame(2048, payloads[2])},
            {aac_stream(rate, 2, c.config)},
        };
        const auto read = read_all_chunkings<AdtsDemuxer>(stream);
        EXPECT_EQ(read, expected);

        std::vector<std::vector<std::uint8_t>> back;
        for (const auto& packet : read.packets) back.push_back(to_vector(packet.payload.span()));
        EXPECT_EQ(adts_stream(rate, 2, back), stream);
    }
}

// ffmpeg's ADTS writer puts down the same header fields as ours.
TEST(AdtsDemuxer, FfmpegStreamRemuxesByteExact) {
    const auto stream = tavrinel::testing::read_fixture("adts/aac_lc_48000_stereo.adts");
    const auto read = read_all_chunkings<AdtsDemuxer>(stream);
    ASSERT_EQ(read.streams.size(), 1u);
    ASSERT_GT(read.packets.size(), 2u);
    // The muxer knows just the rate and channel count the demuxer reported, so equal bytes also
    // show that those two were read correctly.
    const auto muxer = AdtsMuxer::create(read.streams[0].sample_rate,
                                         static_cast<std::uint8_t>(read.streams[0].channels));
    ASSERT_TRUE(muxer);
    std::vector<std::uint8_t> back;
    for (const auto& packet : read.packets) ASSERT_TRUE(muxer->push_packet(packet.payload, back));
    EXPECT_EQ(back, stream);
}

TEST(AdtsDemuxer, SkipsTheCrcOfAProtectedHeader) {
    // protection_absent 0, LC 44.1 kHz stereo, frame length 12: header, CRC AB CD, 3 bytes.
    const auto read =
        read_all_chunkings<AdtsDemuxer>(hex_bytes("FF F0 50 80 01 9F FC AB CD 01 02 03"));
    // The length is 01 times 8 plus the top three bits of 9F, 8 + 4 = 12. Seven header bytes and
    // two of CRC leave the three expected here.
    const ReaderOutput expected = {
        {frame(0, hex_bytes("01 02 03"))},
        {aac_stream(44100, 2, "12 10")},
    };
    EXPECT_EQ(read, expected);
}

// The stream is described from the first frame: a later frame's other fields change nothing.
TEST(AdtsDemuxer, DescribesTheStreamFromTheFirstFrame) {
    const auto input = tavrinel::testing::concat(
        {adts_stream(22050, 1, {hex_bytes("01")}), adts_stream(48000, 2, {hex_bytes("02")})});
    const auto read = read_all_chunkings<AdtsDemuxer>(input);
    ASSERT_EQ(read.packets.size(), 2u);
    // AAC LC, frequency index 7, 1 channel.
    EXPECT_EQ(read.streams,
              std::vector<StreamInfo>{aac_stream(22050, 1, "13 88")});
}

TEST(AdtsDemuxer, MalformedFrameStopsThePacketFlowWithItsError) {
    const auto good = adts_stream(44100, 2, {hex_bytes("01")});
    struct Case {
        const char* name;
        const char* frame;
        AdtsError error;
    };
    // DF ends a length of 6, below the seven header bytes. The CRC frame states 8, enough for a
    // plain header but not for the nine bytes it needs with a CRC. In 74 and 7C the four bits
    // after the top two are the sampling index, 13 and 15.
    const Case cases[] = {
        {"no sync word", "FF E1 50 80 01 1F FC 01", AdtsError::bad_sync()},
        {"junk", "00 11 22 33 44 55 66 77", AdtsError::bad_sync()},
        {"frame length below the header", "FF F1 50 80 00 DF FC", AdtsError::bad_sync()},
        {"CRC frame shorter than its header", "FF F0 50 80 01 1F FC AB CD",
         AdtsError::bad_sync()},
        {"sampling index 13", "FF F1 74 80 01 1F FC 01", AdtsError::reserved_index(13)},
        {"sampling index 15", "FF F1 7C 80 01 1F FC 01", AdtsError::reserved_index(15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sound frame stands on both sides. The one packet expected is the first; the reader
        // does not search past the bad frame for the next sync word.
        const auto input = tavrinel::testing::concat({good, hex_bytes(c.frame), good});
        const auto read = read_all_chunkings<AdtsDemuxer>(input);
        EXPECT_EQ(read.packets.size(), 1u);

        // The error is reported once; the reader then stops for good.
        AdtsDemuxer reader;
        ASSERT_TRUE(reader.push_bytes(input));
        EXPECT_EQ(next_error(reader), c.error);
        EXPECT_TRUE(reader.stopped());
        // A stopped reader still accepts bytes without an error, but no packet comes of them.
        ASSERT_TRUE(reader.push_bytes(good));
        EXPECT_TRUE(poll_all(reader).empty());
    }
}

TEST(AdtsDemuxer, RefusesInputPastItsLimitAndKeepsWhatItHeld) {
    const auto stream = adts_stream(44100, 1, {hex_bytes("01 02")});
    AdtsDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(stream));
    // Sized so that held and new bytes together exceed the limit by one. The error reports that
    // total, not the size of the refused push.
    const std::vector<std::uint8_t> flood(AdtsDemuxer::kMaxUnreadBytes - stream.size() + 1);
    const auto refused = reader.push_bytes(flood);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AdtsError::input_limit(AdtsDemuxer::kMaxUnreadBytes + 1));
    const auto packets = poll_all(reader);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].payload, Bytes::copy_of(hex_bytes("01 02")));
    // The same bytes fit once the held frame has been read out, so the limit counts unread bytes
    // and not all that was ever pushed.
    EXPECT_TRUE(reader.push_bytes(flood));
}

}  // namespace
}  // namespace tavrinel::container::adts
