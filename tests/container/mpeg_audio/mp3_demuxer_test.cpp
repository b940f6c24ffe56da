#include "container/mpeg_audio/mp3_demuxer.hpp"

#include <gtest/gtest.h>

#include "container/mpeg_audio/mp3_muxer.hpp"
#include "support/framing_test_support.hpp"

namespace tavrinel::container::mpeg_audio {
namespace {

using tavrinel::testing::concat;
using tavrinel::testing::hex_bytes;
using tavrinel::testing::PacketRecord;
using tavrinel::testing::read_all_chunkings;
using tavrinel::testing::ReaderOutput;
using tavrinel::testing::StreamRecord;

struct Format {
    std::uint32_t version;
    std::uint16_t kbps;
    std::uint32_t rate;
    std::uint32_t mode;
};

// Frames of the format with a body of distinct bytes each; padding on every other frame.
std::vector<std::uint8_t> mp3_stream(const Format& f, std::size_t frames,
                                     std::vector<std::vector<std::uint8_t>>* bodies = nullptr) {
    const auto muxer = Mp3Muxer::create(f.version, f.kbps, f.rate, f.mode);
    EXPECT_TRUE(muxer);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < frames; ++i) {
        const bool padding = i % 2 == 1;
        const std::vector<std::uint8_t> body(muxer->header().frame_length(padding) - 4,
                                             static_cast<std::uint8_t>(i + 1));
        EXPECT_TRUE(muxer->write_frame(body, padding, out));
        if (bodies) bodies->push_back(body);
    }
    return out;
}

TEST(Mp3Demuxer, CountsSamplesPerVersionAndRemuxesByteExact) {
    struct Case {
        const char* name;
        Format format;
        std::int64_t step;
        std::uint16_t channels;
    };
    const Case cases[] = {
        {"MPEG-1 mono", {0, 128, 44100, 3}, 1152, 1},
        {"MPEG-2 joint stereo", {1, 64, 22050, 1}, 576, 2},
        {"MPEG-2.5 dual channel", {2, 8, 8000, 2}, 576, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::uint8_t>> bodies;
        const auto stream = mp3_stream(c.format, 3, &bodies);
        ReaderOutput expected;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const std::int64_t t = c.step * static_cast<std::int64_t>(i);
            expected.packets.push_back(PacketRecord{0, t, t, c.step, true, false, bodies[i]});
        }
        expected.streams = {StreamRecord{false, Codec::Mp3, 0, TimeBase{1, c.format.rate},
                                         c.format.rate, c.channels, {}}};
        const auto read = read_all_chunkings<Mp3Demuxer>(stream);
        EXPECT_EQ(read, expected);

        // Each body's length says whether its frame was padded.
        const auto muxer =
            Mp3Muxer::create(c.format.version, c.format.kbps, c.format.rate, c.format.mode);
        std::vector<std::uint8_t> back;
        for (const auto& packet : read.packets) {
            const bool padding = packet.payload.size() + 4 == muxer->header().frame_length(true);
            ASSERT_TRUE(muxer->write_frame(packet.payload, padding, back));
        }
        EXPECT_EQ(back, stream);
    }
}

// LAME's constant-bitrate mono frame headers are the ones our writer puts down; the ID3v2 tag in
// front of the first file is what the reader skips.
TEST(Mp3Demuxer, FfmpegStreamsRemuxByteExact) {
    struct Case {
        const char* file;
        std::uint32_t version;
        std::uint16_t kbps;
        std::size_t tag_bytes;
    };
    const Case cases[] = {
        {"mp3/mpeg1_mono_44100_id3.mp3", 0, 64, 39},
        {"mp3/mpeg2_mono_22050.mp3", 1, 32, 0},
        {"mp3/mpeg25_mono_8000.mp3", 2, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto stream = tavrinel::testing::read_fixture(c.file);
        const auto read = read_all_chunkings<Mp3Demuxer>(stream);
        ASSERT_EQ(read.streams.size(), 1u);
        ASSERT_GT(read.packets.size(), 2u);
        const auto muxer = Mp3Muxer::create(c.version, c.kbps, read.streams[0].sample_rate, 3);
        ASSERT_TRUE(muxer);
        std::vector<std::uint8_t> back;
        for (const auto& packet : read.packets) {
            const bool padding = packet.payload.size() + 4 == muxer->header().frame_length(true);
            ASSERT_TRUE(muxer->write_frame(packet.payload, padding, back));
        }
        ASSERT_EQ(back.size() + c.tag_bytes, stream.size());
        EXPECT_TRUE(std::equal(back.begin(), back.end(), stream.begin() + c.tag_bytes));
    }
}

TEST(Mp3Demuxer, SkipsTheCrcOfAProtectedFrame) {
    // MPEG-1 32 kbit/s 48 kHz with CRC: 96 bytes, header 4, CRC 2, body 90.
    auto frame = hex_bytes("FF FA 14 C4 AB CD");
    frame.resize(96, 0x11);
    Mp3Demuxer reader;
    ASSERT_TRUE(reader.push_bytes(frame));
    const auto read = reader.poll_frame();
    ASSERT_TRUE(read);
    ASSERT_TRUE(read.value());
    EXPECT_EQ(read.value()->body, Bytes::copy_of(std::span(frame).subspan(6)));
    const Mp3FrameFields fields{MpegVersion::Mpeg1, 32, 48000, 3};
    EXPECT_EQ(read.value()->header, fields);
    EXPECT_EQ(reader.last_header(), fields);
}

TEST(Mp3Demuxer, MalformedFrameStopsThePacketFlowWithItsError) {
    const auto good = mp3_stream({0, 32, 48000, 3}, 1);
    struct Case {
        const char* name;
        const char* header;
        MpegAudioError error;
    };
    const Case cases[] = {
        {"no sync", "FF DB 14 C4", MpegAudioError::bad_header()},
        {"reserved version", "FF EB 14 C4", MpegAudioError::bad_header()},
        {"Layer II", "FF FD 14 C4", MpegAudioError::unsupported_layer()},
        {"Layer I", "FF FF 14 C4", MpegAudioError::unsupported_layer()},
        {"free format", "FF FB 04 C4", MpegAudioError::bad_header()},
        {"bitrate index 15", "FF FB F4 C4", MpegAudioError::bad_header()},
        {"sampling rate index 3", "FF FB 1C C4", MpegAudioError::bad_header()},
        {"ID3 tag after the first frame", "49 44 33 04 00 00 00 00 00 00",
         MpegAudioError::bad_header()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = hex_bytes(c.header);
        bad.resize(200, 0);
        const auto input = concat({good, bad, good});
        EXPECT_EQ(read_all_chunkings<Mp3Demuxer>(input).packets.size(), 1u);

        Mp3Demuxer reader;
        ASSERT_TRUE(reader.push_bytes(input));
        ASSERT_TRUE(reader.poll_packet());
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto refused = reader.poll_frame();
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error(), c.error);
        }
    }
}

TEST(Mp3Demuxer, SkipsID3v2TagsAheadOfTheFirstFrame) {
    const auto frames = mp3_stream({0, 32, 48000, 3}, 2);
    auto tag_of_size = [](std::string_view header, std::size_t body) {
        auto tag = hex_bytes(header);
        tag.resize(tag.size() + body, 0xFF);  // sync-like bytes inside the tag are not frames
        return tag;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
    };
    const Case cases[] = {
        {"ID3v2.4, 35 bytes", concat({tag_of_size("49 44 33 04 00 00 00 00 00 23", 35), frames})},
        // 200 = 1 << 7 | 72: the size is seven bits a byte.
        {"ID3v2.3, 200 bytes", concat({tag_of_size("49 44 33 03 00 00 00 00 01 48", 200), frames})},
        {"footer flag", concat({tag_of_size("49 44 33 04 00 10 00 00 00 05", 15), frames})},
        {"two tags", concat({tag_of_size("49 44 33 04 00 00 00 00 00 01", 1),
                             tag_of_size("49 44 33 03 00 00 00 00 00 00", 0), frames})},
        {"no tag", frames},
    };
    const auto expected = read_all_chunkings<Mp3Demuxer>(frames);
    ASSERT_EQ(expected.packets.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all_chunkings<Mp3Demuxer>(c.input), expected);
    }

    // A size byte with its top bit set is no ID3v2 header: the flow stops there.
    const auto bad = concat({tag_of_size("49 44 33 04 00 00 00 00 00 80", 0), frames});
    EXPECT_TRUE(read_all_chunkings<Mp3Demuxer>(bad).packets.empty());
}

// The tag size is a 28-bit number from the input: the tag is dropped as it arrives, never held
// until it is complete.
TEST(Mp3Demuxer, LargeID3v2TagIsSkippedWithoutBeingBuffered) {
    Mp3Demuxer reader;
    ASSERT_TRUE(reader.push_bytes(hex_bytes("49 44 33 04 00 00 7F 7F 7F 7F")));
    EXPECT_FALSE(reader.poll_packet());
    const std::vector<std::uint8_t> filler(Mp3Demuxer::kMaxUnreadBytes + 1);
    EXPECT_TRUE(reader.push_bytes(filler));
    EXPECT_FALSE(reader.poll_packet());
}

TEST(Mp3Demuxer, RefusesInputPastItsLimitAndKeepsWhatItHeld) {
    const auto stream = mp3_stream({0, 32, 48000, 3}, 1);
    Mp3Demuxer reader;
    ASSERT_TRUE(reader.push_bytes(stream));
    const std::vector<std::uint8_t> flood(Mp3Demuxer::kMaxUnreadBytes - stream.size() + 1);
    const auto refused = reader.push_bytes(flood);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), MpegAudioError::input_limit(Mp3Demuxer::kMaxUnreadBytes + 1));
    ASSERT_TRUE(reader.poll_packet());
    EXPECT_TRUE(reader.push_bytes(flood));
}

}  // namespace
}  // namespace tavrinel::container::mpeg_audio
