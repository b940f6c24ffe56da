#include "container/mpeg_audio/mp3_demuxer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "container/mpeg_audio/mp3_muxer.hpp"
#include "support/framing_test_support.hpp"

namespace tavrinel::container::mpeg_audio {
namespace {

using tavrinel::testing::concat;
using tavrinel::testing::hex_bytes;
using tavrinel::testing::next_error;
using tavrinel::testing::poll_all;
using tavrinel::testing::read_all_chunkings;
using tavrinel::testing::ReaderOutput;
using tavrinel::testing::media_packet;

struct Format {
    std::uint32_t version;
    std::uint16_t kbps;
    std::uint32_t rate;
    std::uint32_t mode;
};

// Frames of the format with a body of distinct bytes each; padding on every other frame. The
// frames, header included, go to `frames` when given.
std::vector<std::uint8_t> mp3_stream(const Format& f, std::size_t count,
                                     std::vector<std::vector<std::uint8_t>>* frames = nullptr) {
    const auto muxer = Mp3Muxer::create(f.version, f.kbps, f.rate, f.mode);
    EXPECT_TRUE(muxer);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        const bool padding = i % 2 == 1;
        const std::vector<std::uint8_t> body(muxer->header().frame_length(padding) - 4,
                                             static_cast<std::uint8_t>(i + 1));
        const std::size_t start = out.size();
        EXPECT_TRUE(muxer->write_frame(body, padding, out));
        if (frames) {
            frames->emplace_back(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
        }
    }
    return out;
}

StreamInfo mp3_stream_info(std::uint32_t rate, std::uint16_t channels) {
    return tavrinel::testing::audio_stream(Codec::Mp3, 0, TimeBase{1, rate}, rate, channels, {});
}

// The reader's packets are whole frames, which the writer takes as they are.
std::vector<std::uint8_t> remux(const std::vector<MediaPacket>& packets) {
    const auto muxer = Mp3Muxer::create(0, 128, 44100, 3);
    std::vector<std::uint8_t> back;
    for (const auto& packet : packets) EXPECT_TRUE(muxer->write_frame(packet.payload, false, back));
    return back;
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
        std::vector<std::vector<std::uint8_t>> frames;
        const auto stream = mp3_stream(c.format, 3, &frames);
        ReaderOutput expected;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::int64_t t = c.step * static_cast<std::int64_t>(i);
            expected.packets.push_back(media_packet(0, t, t, c.step, true, frames[i]));
        }
        expected.streams = {mp3_stream_info(c.format.rate, c.channels)};
        const auto read = read_all_chunkings<Mp3Demuxer>(stream);
        EXPECT_EQ(read, expected);
        EXPECT_EQ(remux(read.packets), stream);
    }
}

// What the reader skips is the front of the file: the ID3v2 tag and the encoder's tag frame.
TEST(Mp3Demuxer, FfmpegStreamsRemuxByteExact) {
    struct Case {
        const char* file;
        std::size_t tag_bytes;
    };
    const Case cases[] = {
        {"mp3/mpeg1_mono_44100_id3.mp3", 39},
        {"mp3/mpeg2_mono_22050.mp3", 0},
        {"mp3/mpeg25_mono_8000.mp3", 0},
        {"mp3/mpeg1_stereo_44100_info.mp3", 208},      // the Info frame
        {"mp3/mpeg2_mono_22050_xing_id3.mp3", 20 + 182},  // ID3v2 tag, Xing frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto stream = tavrinel::testing::read_fixture(c.file);
        const auto read = read_all_chunkings<Mp3Demuxer>(stream);
        ASSERT_EQ(read.streams.size(), 1u);
        ASSERT_GT(read.packets.size(), 2u);
        const auto back = remux(read.packets);
        ASSERT_EQ(back.size() + c.tag_bytes, stream.size());
        EXPECT_TRUE(std::equal(back.begin(), back.end(), stream.begin() + c.tag_bytes));
    }
}

// An encoder's first frame may carry a Xing, Info or VBRI tag in place of audio, where its header
// places it: right after the side information (whose size depends on the version and channel
// mode; a CRC does not move it) or 32 bytes after the header. The tag must declare a frame or
// byte count; a frame that only spells the name is audio. Only the stream's first frame can be a
// tag frame; it still describes the stream.
TEST(Mp3Demuxer, PassesOverTheEncodersTagFrameFirstInTheStream) {
    // Names, then for Xing and Info the flags (1 frame count, 2 byte count) and the counts they
    // announce; for VBRI version, delay, quality, byte count and frame count.
    constexpr const char* kXingFrames = "58 69 6E 67 00 00 00 01 00 00 00 03";
    constexpr const char* kInfoBytes = "49 6E 66 6F 00 00 00 02 00 00 01 2C";
    constexpr const char* kVbriFrames = "56 42 52 49 00 01 00 00 00 00 00 00 00 00 00 00 00 03";
    struct Case {
        const char* name;
        Format format;
        const char* tag;
        std::size_t offset;
        bool crc = false;
        bool skipped = true;
    };
    const Case cases[] = {
        {"Xing, MPEG-1 stereo", {0, 128, 44100, 0}, kXingFrames, 36},
        {"Info, MPEG-1 mono", {0, 32, 48000, 3}, kInfoBytes, 21},
        {"Info, MPEG-2 joint stereo, no frames but bytes", {1, 64, 22050, 1},
         "49 6E 66 6F 00 00 00 03 00 00 00 00 00 00 01 2C", 21},
        {"Xing, MPEG-2.5 mono", {2, 8, 8000, 3}, kXingFrames, 13},
        {"VBRI, MPEG-1 mono", {0, 32, 48000, 3}, kVbriFrames, 36},
        {"VBRI with bytes, MPEG-2 mono", {1, 64, 22050, 3},
         "56 42 52 49 00 01 00 00 00 00 00 00 01 2C 00 00 00 00", 36},
        {"Xing behind a CRC", {0, 32, 48000, 3}, kXingFrames, 21, true},
        {"Xing at the stereo place in a mono frame", {0, 32, 48000, 3}, kXingFrames, 36, false, false},
        {"Info at the mono place in a stereo frame", {0, 128, 44100, 0}, kInfoBytes, 21, false, false},
        {"VBRI at the Xing place", {0, 128, 44100, 3}, kVbriFrames, 21, false, false},
        {"Xing without counts", {0, 128, 44100, 0}, "58 69 6E 67 00 00 00 00", 36, false, false},
        {"Xing counting 0 frames", {0, 128, 44100, 0}, "58 69 6E 67 00 00 00 01 00 00 00 00", 36,
         false, false},
        {"Xing with a count its flags leave out", {0, 128, 44100, 0},
         "58 69 6E 67 FF FF FF FC 00 00 00 03", 36, false, false},
        {"VBRI without counts", {0, 32, 48000, 3},
         "56 42 52 49 00 01 00 00 00 00 00 00 00 00 00 00 00 00", 36, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::uint8_t>> frames;
        mp3_stream(c.format, 1, &frames);
        std::vector<std::uint8_t> tag_frame = frames[0];
        if (c.crc) tag_frame[1] &= 0xFE;  // protection bit clear: two CRC bytes follow the header
        const auto tag = hex_bytes(c.tag);
        std::copy(tag.begin(), tag.end(), tag_frame.begin() + static_cast<std::ptrdiff_t>(c.offset));
        const auto audio = mp3_stream(c.format, 3);

        const auto read = read_all_chunkings<Mp3Demuxer>(concat({tag_frame, audio}));
        if (c.skipped) {
            EXPECT_EQ(read, read_all_chunkings<Mp3Demuxer>(audio));
        } else {
            ASSERT_EQ(read.packets.size(), 4u);
            EXPECT_EQ(read.packets[0], media_packet(0, 0, 0, read.packets[0].duration, true, tag_frame));
        }
    }
}

TEST(Mp3Demuxer, OnlyTheFirstFrameIsATagFrame) {
    const Format mono{0, 32, 48000, 3};
    std::vector<std::vector<std::uint8_t>> frames;
    mp3_stream(mono, 1, &frames);
    auto tag_frame = frames[0];
    const auto tag = hex_bytes("49 6E 66 6F 00 00 00 01 00 00 00 02");  // Info, 2 frames
    std::copy(tag.begin(), tag.end(), tag_frame.begin() + 21);
    const auto audio = mp3_stream(mono, 2);
    const auto id3 = hex_bytes("49 44 33 04 00 00 00 00 00 00");

    // Behind an ID3v2 tag the tag frame is still first.
    EXPECT_EQ(read_all_chunkings<Mp3Demuxer>(concat({id3, tag_frame, audio})),
              read_all_chunkings<Mp3Demuxer>(audio));
    // Later it is a frame like any other, and so is a second tag frame.
    EXPECT_EQ(read_all_chunkings<Mp3Demuxer>(concat({audio, tag_frame})).packets.size(), 3u);
    EXPECT_EQ(read_all_chunkings<Mp3Demuxer>(concat({tag_frame, tag_frame, audio})).packets.size(), 3u);
    // A stream of the tag frame alone has its stream and no packet.
    const auto alone = read_all_chunkings<Mp3Demuxer>(tag_frame);
    EXPECT_TRUE(alone.packets.empty());
    EXPECT_EQ(alone.streams, std::vector<StreamInfo>{mp3_stream_info(48000, 1)});
}

// A decoder needs the header (joint stereo's mode extension changes from frame to frame) and the
// CRC that follows it when the header says there is one.
TEST(Mp3Demuxer, PacketsCarryTheWholeFrameWithHeaderAndCrc) {
    // MPEG-1 32 kbit/s 48 kHz, 96 bytes: with CRC (AB CD) and mono; without, joint stereo with
    // mode extension 3.
    auto with_crc = hex_bytes("FF FA 14 C4 AB CD");
    with_crc.resize(96, 0x11);
    auto joint_stereo = hex_bytes("FF FB 14 74");
    joint_stereo.resize(96, 0x22);
    const auto read = read_all_chunkings<Mp3Demuxer>(concat({with_crc, joint_stereo}));
    const ReaderOutput expected = {
        {media_packet(0, 0, 0, 1152, true, with_crc),
         media_packet(0, 1152, 1152, 1152, true, joint_stereo)},
        {mp3_stream_info(48000, 1)},
    };
    EXPECT_EQ(read, expected);
    EXPECT_EQ(remux(read.packets), concat({with_crc, joint_stereo}));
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

        // The error is reported once; the reader then stops for good.
        Mp3Demuxer reader;
        ASSERT_TRUE(reader.push_bytes(input));
        EXPECT_EQ(next_error(reader), c.error);
        EXPECT_TRUE(reader.stopped());
        ASSERT_TRUE(reader.push_bytes(good));
        EXPECT_TRUE(poll_all(reader).empty());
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
    EXPECT_TRUE(poll_all(reader).empty());
    const std::vector<std::uint8_t> filler(Mp3Demuxer::kMaxUnreadBytes + 1);
    EXPECT_TRUE(reader.push_bytes(filler));
    EXPECT_TRUE(poll_all(reader).empty());
    EXPECT_FALSE(reader.stopped());
}

TEST(Mp3Demuxer, RefusesInputPastItsLimitAndKeepsWhatItHeld) {
    const auto stream = mp3_stream({0, 32, 48000, 3}, 1);
    Mp3Demuxer reader;
    ASSERT_TRUE(reader.push_bytes(stream));
    const std::vector<std::uint8_t> flood(Mp3Demuxer::kMaxUnreadBytes - stream.size() + 1);
    const auto refused = reader.push_bytes(flood);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), MpegAudioError::input_limit(Mp3Demuxer::kMaxUnreadBytes + 1));
    EXPECT_EQ(poll_all(reader).size(), 1u);
    EXPECT_TRUE(reader.push_bytes(flood));
}

}  // namespace
}  // namespace tavrinel::container::mpeg_audio
