// H.264: Annex B to length prefixes with avcC, avcC parsing, parameter sets back to Annex B.

#include "codec/avc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "codec/bitstream_test_support.hpp"
#include "codec/length_prefixed.hpp"

namespace tavrinel::codec {
namespace {

using testing::access_units;
using testing::fixture;
using testing::hex;
using testing::hex_bytes;
using testing::to_vector;

std::string config_hex(const ConvertedPayload& converted) {
    return converted.config ? hex(*converted.config) : "none";
}

TEST(AvcAnnexB, KeepsEveryUnitInOrderAndBuildsAvccFromTheParameterSets) {
    // AUD, SPS, PPS, SEI, IDR slice, with both code lengths.
    const auto access_unit = hex_bytes(
        "00 00 00 01 09 F0  00 00 00 01 67 64 00 1F AC D9  00 00 01 68 EE 3C 80"
        "  00 00 01 06 05 01 AA  00 00 01 65 88 84 21");
    const auto converted = avc_annex_b_to_length_prefixed(access_unit);
    EXPECT_EQ(hex(converted.payload),
              hex(hex_bytes("00 00 00 02 09 F0  00 00 00 06 67 64 00 1F AC D9"
                            "  00 00 00 04 68 EE 3C 80  00 00 00 04 06 05 01 AA"
                            "  00 00 00 04 65 88 84 21")));
    // High profile: the record ends with 4:2:0, 8 bits and no SPS extension units.
    EXPECT_EQ(config_hex(converted), hex(hex_bytes("01 64 00 1F FF E1 00 06 67 64 00 1F AC D9"
                                                   "  01 00 04 68 EE 3C 80  FD F8 F8 00")));
}

TEST(AvcAnnexB, ParameterSetRules) {
    struct Case {
        const char* name;
        const char* access_unit;
        const char* config;  // hex, or "none"
    };
    const Case cases[] = {
        {"the last SPS wins", "00 00 01 67 4D 40 0A 01  00 00 01 67 64 00 28 02  00 00 01 68 CE",
         "01 64 00 28 FF E1 00 05 67 64 00 28 02 01 00 02 68 CE"},
        {"a short SPS gets Baseline 3.0", "00 00 01 67 42  00 00 01 68 CE",
         "01 42 00 1E FF E1 00 02 67 42 01 00 02 68 CE"},
        {"a 4-byte SPS carries its own profile", "00 00 01 67 4D 40 0A  00 00 01 68 CE",
         "01 4D 40 0A FF E1 00 04 67 4D 40 0A 01 00 02 68 CE"},
        {"High 4:2:2 at 10 bits", "00 00 01 67 7A 00 1F B6 C0  00 00 01 68 CE",
         "01 7A 00 1F FF E1 00 06 67 7A 00 1F B6 C0 01 00 02 68 CE FE FA FA 00"},
        {"High 4:4:4 at 12 bits, separate colour planes",
         "00 00 01 67 F4 00 1F 92 52 80  00 00 01 68 CE",
         "01 F4 00 1F FF E1 00 07 67 F4 00 1F 92 52 80 01 00 02 68 CE FF FC FC 00"},
        {"a profile unknown here takes 4:2:0, 8 bits", "00 00 01 67 10 00 1E 80  00 00 01 68 CE",
         "01 10 00 1E FF E1 00 05 67 10 00 1E 80 01 00 02 68 CE FD F8 F8 00"},
        {"Extended takes no extension", "00 00 01 67 58 00 1E 80  00 00 01 68 CE",
         "01 58 00 1E FF E1 00 05 67 58 00 1E 80 01 00 02 68 CE"},
        {"a High SPS cut before its bit depths takes none",
         "00 00 01 67 6E 00 1F A0  00 00 01 68 CE",
         "01 6E 00 1F FF E1 00 05 67 6E 00 1F A0 01 00 02 68 CE"},
        {"a High SPS that ends at its level takes none", "00 00 01 67 64 00 1F  00 00 01 68 CE",
         "01 64 00 1F FF E1 00 04 67 64 00 1F 01 00 02 68 CE"},
        {"no PPS", "00 00 01 67 64 00 1F  00 00 01 65 88", "none"},
        {"no SPS", "00 00 01 68 CE  00 00 01 65 88", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = avc_annex_b_to_length_prefixed(hex_bytes(c.access_unit));
        const std::string expected =
            std::string(c.config) == "none" ? "none" : hex(hex_bytes(c.config));
        EXPECT_EQ(config_hex(converted), expected);
    }
}

TEST(AvcAnnexB, KeepsOneByteUnits) {
    const auto converted = avc_annex_b_to_length_prefixed(hex_bytes("00 00 01 09 00 00 01 65 88"));
    EXPECT_EQ(hex(converted.payload), hex(hex_bytes("00 00 00 01 09 00 00 00 02 65 88")));
}

TEST(AvcAnnexB, PassesInputThatDoesNotBeginWithAStartCode) {
    for (const char* input : {"AA 00 00 01 65", "00 00 00 00 01 65", "65 88", ""}) {
        SCOPED_TRACE(input);
        const auto converted = avc_annex_b_to_length_prefixed(hex_bytes(input));
        EXPECT_EQ(hex(converted.payload), hex(hex_bytes(input)));
        EXPECT_FALSE(converted.config.has_value());
    }
}

TEST(AvcAnnexB, BuildsNoAvccForAParameterSetBeyondSixteenBitLengths) {
    for (const std::size_t sps_size : {std::size_t{65535}, std::size_t{65536}}) {
        SCOPED_TRACE(sps_size);
        std::vector<std::uint8_t> access_unit = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F};
        access_unit.resize(4 + sps_size, 0xAA);
        const auto pps = hex_bytes("00 00 00 01 68 CE");
        access_unit.insert(access_unit.end(), pps.begin(), pps.end());
        const auto converted = avc_annex_b_to_length_prefixed(access_unit);
        EXPECT_EQ(converted.payload.size(), access_unit.size());  // both units still converted
        ASSERT_EQ(converted.config.has_value(), sps_size <= 65535);
        if (converted.config) {
            // A High SPS: the record ends with the 4 bytes of its format.
            EXPECT_EQ(converted.config->size(), sps_size + 2 + 11 + 4);
        }
    }
}

TEST(ParseAvcc, ReadsTheListsAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        const char* record;
        bool parsed;
        std::size_t sps_count;
        std::size_t pps_count;
        std::uint8_t nal_length_size;
    };
    const Case cases[] = {
        {"no parameter sets", "01 64 00 1F FF E0 00", true, 0, 0, 4},
        {"one of each, 2-byte lengths", "01 64 00 1F FD E1 00 02 67 64 01 00 01 68", true, 1, 1, 2},
        {"high-profile extension ignored", "01 64 00 1F FC E1 00 01 67 01 00 01 68 FD F8 F8 00",
         true, 1, 1, 1},
        {"six bytes", "01 64 00 1F FF E0", false, 0, 0, 0},
        {"version 0", "00 64 00 1F FF E0 00", false, 0, 0, 0},
        {"SPS runs past the end", "01 64 00 1F FF E1 00 05 67 64", false, 0, 0, 0},
        {"SPS length cut short", "01 64 00 1F FF E1 00", false, 0, 0, 0},
        {"no PPS count", "01 64 00 1F FF E1 00 01 67", false, 0, 0, 0},
        {"PPS count 1 without the PPS", "01 64 00 1F FF E0 01", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = parse_avcc(hex_bytes(c.record));
        ASSERT_EQ(config.has_value(), c.parsed);
        if (!config) continue;
        EXPECT_EQ(config->sps.size(), c.sps_count);
        EXPECT_EQ(config->pps.size(), c.pps_count);
        EXPECT_EQ(config->nal_length_size, c.nal_length_size);
    }
}

TEST(AvcParameterSets, WritesEverySpsThenEveryPpsBehindFourByteCodes) {
    AvcConfig config;
    config.sps = {Bytes::copy_of(hex_bytes("67 64")), Bytes::copy_of(hex_bytes("67 4D"))};
    config.pps = {Bytes::copy_of(hex_bytes("68 CE")), Bytes{}};
    EXPECT_EQ(hex(avc_parameter_sets_to_annex_b(config)),
              hex(hex_bytes("00 00 00 01 67 64 00 00 00 01 67 4D 00 00 00 01 68 CE 00 00 00 01")));
    EXPECT_TRUE(avc_parameter_sets_to_annex_b(AvcConfig{}).empty());
}

// x264 streams (delimiters, SEI, two slices a picture) against what ffmpeg's MP4 muxer stores for
// them: Main, whose record ends after the PPS, and two High profiles, whose records end with the
// chroma format and bit depths.
TEST(AvcFixture, MatchesTheSamplesAndAvccOfAnMp4MadeFromTheSameStream) {
    for (const std::string name : {"h264_main", "h264_high", "h264_high422_10bit"}) {
        SCOPED_TRACE(name);
        const auto stream = fixture(name + ".h264");
        const auto samples = fixture(name + ".samples");
        const auto avcc = fixture(name + ".avcC");

        // The access units as ffmpeg cut them, converted one at a time as a writer does.
        std::vector<std::uint8_t> converted_samples;
        std::size_t configs = 0;
        for (const auto access_unit : access_units(stream, name + ".access_units")) {
            const auto converted = avc_annex_b_to_length_prefixed(access_unit);
            converted_samples.insert(converted_samples.end(), converted.payload.span().begin(),
                                     converted.payload.span().end());
            if (!converted.config) continue;
            ++configs;
            EXPECT_EQ(hex(*converted.config), hex(avcc));
        }
        EXPECT_EQ(configs, 2u);  // both keyframes carry their parameter sets
        EXPECT_EQ(converted_samples, samples);

        // Decoder side: the stored record and samples back to Annex B, and round trips byte for
        // byte.
        const auto config = parse_avcc(avcc);
        ASSERT_TRUE(config.has_value());
        ASSERT_EQ(config->sps.size(), 1u);
        ASSERT_EQ(config->pps.size(), 1u);
        EXPECT_EQ(config->nal_length_size, 4);
        const Bytes parameter_sets = avc_parameter_sets_to_annex_b(*config);
        EXPECT_NE(std::search(stream.begin(), stream.end(), parameter_sets.span().begin(),
                              parameter_sets.span().end()),
                  stream.end());

        const Bytes annex_b = length_prefixed_to_annex_b(samples, config->nal_length_size);
        const auto again = avc_annex_b_to_length_prefixed(annex_b);
        EXPECT_EQ(to_vector(again.payload), samples);
        EXPECT_EQ(length_prefixed_to_annex_b(again.payload, 4), annex_b);
    }
}

}  // namespace
}  // namespace tavrinel::codec
