// AAC: ADTS frames to raw payloads and AudioSpecificConfig.

#include "codec/adts.hpp"

#include <gtest/gtest.h>

#include "codec/bitstream_test_support.hpp"

namespace tavrinel::codec {
namespace {

using testing::fixture;
using testing::hex;
using testing::hex_bytes;
using testing::to_vector;

// Checks both results of a conversion, the bytes after the header and the config. Input that is
// not a complete ADTS header must come back whole and without a config.
TEST(AdtsToAudioSpecificConfig, StripsTheHeaderAndBuildsTheConfig) {
    struct Case {
        const char* name;
        const char* frame;
        const char* payload;
        const char* config;  // nullptr: none
    };
    // In the first row 50 80 holds profile 1, rate index 4 and 2 channels; the config stores the
    // profile plus one, so 00010 0100 0010 000 gives 12 10. The lowest bit of the second byte is 0
    // when a CRC follows, which makes the header 9 bytes long.
    const Case cases[] = {
        {"7-byte header, LC 44.1 kHz stereo", "FF F1 50 80 02 FF FC 21 22 23", "21 22 23", "12 10"},
        {"9-byte header with CRC", "FF F0 50 80 02 FF FC AB CD 21 22", "21 22", "12 10"},
        {"Main 48 kHz 6 channels", "FF F1 0D 80 00 1F FC 01", "01", "09 B0"},
        {"header only", "FF F1 50 80 00 FF FC", "", "12 10"},
        {"no syncword", "FF E1 50 80 02 FF FC 21", "FF E1 50 80 02 FF FC 21", nullptr},
        {"CRC header cut short", "FF F0 50 80 02 FF FC AB", "FF F0 50 80 02 FF FC AB", nullptr},
        {"shorter than a header", "FF F1 50 80 02 FF", "FF F1 50 80 02 FF", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = adts_header_to_audio_specific_config(hex_bytes(c.frame));
        EXPECT_EQ(hex(converted.payload), hex(hex_bytes(c.payload)));
        ASSERT_EQ(converted.config.has_value(), c.config != nullptr);
        if (converted.config) {
            EXPECT_EQ(hex(*converted.config), hex(hex_bytes(c.config)));
        }
    }
}

// ffmpeg's AAC encoder in ADTS, against the samples and AudioSpecificConfig its MP4 muxer stores.
TEST(AdtsFixture, MatchesTheSamplesAndConfigOfAnMp4MadeFromTheSameStream) {
    const auto stream = fixture("aac_lc_44100_stereo.adts");
    const auto asc = fixture("aac_lc_44100_stereo.asc");
    std::vector<std::uint8_t> payloads;
    std::size_t frames = 0;
    // Needs a whole 7-byte header before the length is read from bytes 3 to 5.
    for (std::size_t at = 0; at + 7 <= stream.size(); ++frames) {
        // The length has 13 bits and counts the header too: 2 bits from byte 3, 8 from byte 4 and
        // 3 from byte 5. Bytes 80 02 FF would give 0 + 16 + 7 = 23.
        const std::size_t length = (std::size_t{stream[at + 3] & 0x03u} << 11) |
                                   (std::size_t{stream[at + 4]} << 3) | (stream[at + 5] >> 5);
        // A length of 0 would never advance the loop, and one past the end would make the subspan
        // invalid, so both checks must stop the test.
        ASSERT_GE(length, 7u);
        ASSERT_LE(at + length, stream.size());
        const auto converted =
            adts_header_to_audio_specific_config(std::span(stream).subspan(at, length));
        ASSERT_TRUE(converted.config.has_value());
        EXPECT_EQ(hex(*converted.config), hex(asc));
        payloads.insert(payloads.end(), converted.payload.span().begin(),
                        converted.payload.span().end());
        at += length;
    }
    // Without this an empty walk would pass the loop unchecked; a second frame also proves the
    // step from one to the next.
    EXPECT_GT(frames, 1u);
    EXPECT_EQ(payloads, fixture("aac_lc_44100_stereo.samples"));
}

}  // namespace
}  // namespace tavrinel::codec
