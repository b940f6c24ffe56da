/*
 * Checks which settings and payloads Mp3Muxer accepts and the exact bytes it writes.
 * Mp3Muxer::create takes version, bitrate, sample rate and channel mode once and returns either a
 * muxer or the error; write_frame then appends to the caller's vector, with padding chosen per
 * call. A payload is either a body, which gets the muxer's own four-byte header, or a whole frame,
 * which passes through unchanged. The last test pins message texts on errors built directly,
 * without a muxer.
 */
#include "container/mpeg_audio/mp3_muxer.hpp"

#include <gtest/gtest.h>

#include "support/framing_test_support.hpp"

namespace tavrinel::container::mpeg_audio {
namespace {

using tavrinel::testing::hex;

TEST(Mp3Muxer, HeaderAndFrameLengthFollowTheVersionTables) {
    struct Case {
        std::uint32_t version;
        std::uint16_t kbps;
        std::uint32_t rate;
        std::uint32_t mode;
        bool padding;
        std::size_t frame_length;
        const char* header;
    };
    // The length is 144 * bitrate / rate for MPEG-1 and 72 * bitrate / rate for the other two,
    // rounded down, plus one when padded: 144 * 128000 / 44100 gives 417, and 72 * 160000 / 16000
    // + 1 gives 721. Padding turns the third header byte from 90 into 92; the mode fills the top
    // two bits of the fourth, so mode 3 gives C4 and mode 0 gives 04.
    const Case cases[] = {
        {0, 128, 44100, 3, false, 417, "FF FB 90 C4"},
        {0, 128, 44100, 3, true, 418, "FF FB 92 C4"},
        {0, 320, 32000, 0, false, 1440, "FF FB E8 04"},
        {0, 32, 48000, 2, false, 96, "FF FB 14 84"},
        {1, 64, 22050, 0, false, 208, "FF F3 80 04"},
        {1, 160, 16000, 1, true, 721, "FF F3 EA 44"},
        {2, 8, 8000, 1, false, 72, "FF E3 18 44"},
        {2, 64, 11025, 3, true, 418, "FF E3 82 C4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto muxer = Mp3Muxer::create(c.version, c.kbps, c.rate, c.mode);
        ASSERT_TRUE(muxer);
        const std::vector<std::uint8_t> body(c.frame_length - 4, 0x3C);
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(muxer->write_frame(body, c.padding, out));
        ASSERT_EQ(out.size(), c.frame_length);
        EXPECT_EQ(hex(std::span(out).first(4)), c.header);
    }
}

TEST(Mp3Muxer, RefusesWhatTheHeaderCannotCarry) {
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint16_t kbps;
        std::uint32_t rate;
        std::uint32_t mode;
        MpegAudioError error;
    };
    // Apart from the 0 of free format, the refused bitrates and rates are valid in another
    // version: 320 kbit/s and 44100 Hz in MPEG-1, 8 kbit/s in MPEG-2.5, 22050 Hz in MPEG-2. A
    // lookup that ignored the version would accept them.
    const Case cases[] = {
        {"320 kbit/s in MPEG-2", 1, 320, 22050, 0, MpegAudioError::unsupported_bitrate(320)},
        {"8 kbit/s in MPEG-1", 0, 8, 44100, 0, MpegAudioError::unsupported_bitrate(8)},
        {"free format", 0, 0, 44100, 0, MpegAudioError::unsupported_bitrate(0)},
        {"44100 Hz in MPEG-2", 1, 64, 44100, 0, MpegAudioError::unsupported_sample_rate(44100)},
        {"22050 Hz in MPEG-2.5", 2, 64, 22050, 0,
         MpegAudioError::unsupported_sample_rate(22050)},
        // No column in the tables; a 2-bit field would write mode 4 as stereo.
        {"version 3", 3, 128, 44100, 0, MpegAudioError::unsupported_version(3)},
        {"channel mode 4", 0, 128, 44100, 4, MpegAudioError::unsupported_channel_mode(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto muxer = Mp3Muxer::create(c.version, c.kbps, c.rate, c.mode);
        ASSERT_FALSE(muxer);
        EXPECT_EQ(muxer.error(), c.error);
    }
}

TEST(Mp3Muxer, BodyMustFillTheFrameExactly) {
    const auto muxer = Mp3Muxer::create(0, 128, 44100, 0);
    ASSERT_TRUE(muxer);
    struct Case {
        std::size_t body;
        bool padding;
        std::size_t expected;
    };
    // The unpadded frame is 417 bytes, so its body is 413, and 414 with padding. A 413-byte body
    // therefore fails only when padding is asked for.
    const Case cases[] = {{412, false, 413}, {414, false, 413}, {413, true, 414}, {0, false, 413}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The byte already in the vector shows that a refused write neither appends to the output
        // nor clears it.
        std::vector<std::uint8_t> out = {7};
        const auto written = muxer->write_frame(std::vector<std::uint8_t>(c.body), c.padding, out);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), MpegAudioError::body_length_mismatch(c.body, c.expected));
        EXPECT_EQ(out, std::vector<std::uint8_t>{7});
    }
}

// A whole frame, as the readers hand them out, goes out as it is; bytes that only look like one
// are a body and get the writer's header.
TEST(Mp3Muxer, TakesAWholeFrameAsItIs) {
    // These settings make 417-byte frames, so a 413-byte payload is a valid body whatever its
    // first bytes look like.
    const auto muxer = Mp3Muxer::create(0, 128, 44100, 3);
    ASSERT_TRUE(muxer);
    const auto frame = [](const char* header, std::size_t length) {
        auto bytes = tavrinel::testing::hex_bytes(header);
        bytes.resize(length, 0x5A);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool as_is;
    };
    const Case cases[] = {
        // Joint stereo with mode extension 3, then a frame with a CRC: neither is the writer's.
        {"MPEG-1 joint stereo", frame("FF FB 14 74", 96), true},
        {"MPEG-2 with CRC", frame("FF F2 80 04 AB CD", 208), true},
        {"the writer's own header, padded", frame("FF FB 92 C4", 418), true},
        // A header whose frame length is not the payload's: a body of the writer's frame size.
        {"header of a 96-byte frame in 413 bytes", frame("FF FB 14 74", 413), false},
        {"Layer II header", frame("FF FD 14 C4", 413), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out;
        // Padding is false even for the 418-byte frame: the argument does not matter when a whole
        // frame is passed.
        ASSERT_TRUE(muxer->write_frame(c.payload, false, out));
        if (c.as_is) {
            EXPECT_EQ(out, c.payload);
        } else {
            EXPECT_EQ(hex(std::span(out).first(4)), "FF FB 90 C4");
            EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), out.begin() + 4));
        }
    }
}

TEST(MpegAudioError, TextsOfTheVersionChannelModeAndInputLimitRefusals) {
    EXPECT_EQ(MpegAudioError::unsupported_version(3).message(),
              "MPEG version 3 is none of 0 (MPEG-1), 1 (MPEG-2) and 2 (MPEG-2.5)");
    EXPECT_EQ(MpegAudioError::unsupported_channel_mode(4).message(),
              "channel mode 4 is none of 0 (stereo), 1 (joint stereo), 2 (dual channel) and 3 "
              "(mono)");
    // The number is the total that would be unread, refused bytes included: 64 MiB plus one.
    EXPECT_EQ(MpegAudioError::input_limit(67108865).message(),
              "67108865 unread bytes would exceed the MPEG audio reader's input limit; poll "
              "before pushing more");
}

}  // namespace
}  // namespace tavrinel::container::mpeg_audio
