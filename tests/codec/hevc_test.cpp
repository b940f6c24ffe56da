// HEVC: Annex B to length prefixes with hvcC, hvcC parsing, parameter sets back to Annex B.

#include "codec/hevc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "codec/bitstream_test_support.hpp"
#include "codec/field_writer.hpp"
#include "codec/length_prefixed.hpp"

namespace tavrinel::codec {
namespace {

using testing::access_units;
using testing::fixture;
using testing::hevc_sps_format;
using testing::hevc_sps_head;
using testing::hex;
using testing::hex_bytes;
using testing::to_vector;

// A Main-profile SPS whose profile fields hold emulation prevention bytes (00 00 03).
constexpr const char* kSps = "42 01 01 01 60 00 00 03 00 90 00 00 03 00 00 03 00 1E A0 20 81 05 96";
constexpr const char* kVps = "40 01 0C 01 FF FF 01 60 00 00 03 00 90";
constexpr const char* kPps = "44 01 C1 72 B4 22 40";

// Each hex string becomes one unit behind a four-byte start code. A four-byte length takes the
// same room, so a payload from which no unit was dropped is exactly as long as this input.
std::vector<std::uint8_t> access_unit(std::initializer_list<const char*> units) {
    std::vector<std::uint8_t> out;
    for (const char* unit : units) {
        const auto bytes = hex_bytes(unit);
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

TEST(HevcAnnexB, BuildsHvccWithProfileFieldsFromTheUnescapedSps) {
    const auto input = access_unit({"46 01 10", kVps, kSps, kPps, "26 01 AF 1D"});
    const auto converted = hevc_annex_b_to_length_prefixed(input);
    ASSERT_TRUE(converted.config.has_value());
    // The 12 bytes after the version come from the SPS with its 03 bytes dropped, while the arrays
    // hold the sets still escaped. A0, A1 and A2 are the completeness bit 80 plus types 32, 33 and
    // 34, each followed by a 16-bit count and a 16-bit length. The 0F before the array count packs
    // one temporal layer (08), nesting (04) and a length size of 4 stored as 3.
    const std::string expected = hex(hex_bytes(
        std::string("01  01 60 00 00 00 90 00 00 00 00 00 1E  F0 00 FC FD F8 F8 00 00 0F 03"
                    "  A0 00 01 00 0D ") +
        kVps + "  A1 00 01 00 17 " + kSps + "  A2 00 01 00 07 " + kPps));
    EXPECT_EQ(hex(*converted.config), expected);
    EXPECT_EQ(converted.payload.size(), input.size());
}

TEST(HevcAnnexB, ParameterSetAndUnitRules) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> access_unit;
        bool config;
        const char* payload;  // hex, or nullptr when not checked
    };
    // One missing set is enough to withhold the record, even with the other two present. A unit
    // too short for the two-byte HEVC header is left out of the payload. Input that opens with
    // another byte comes back unchanged, although a start code follows at offset 1.
    const Case cases[] = {
        {"no VPS", access_unit({kSps, kPps, "26 01 AF"}), false, nullptr},
        {"no PPS", access_unit({kVps, kSps, "26 01 AF"}), false, nullptr},
        {"1-byte units are dropped", access_unit({"26", "26 01 AF", "40"}), false,
         "00 00 00 03 26 01 AF"},
        {"not Annex B", hex_bytes("AA 00 00 01 26 01"), false, "AA 00 00 01 26 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = hevc_annex_b_to_length_prefixed(c.access_unit);
        EXPECT_EQ(converted.config.has_value(), c.config);
        if (c.payload != nullptr) {
            EXPECT_EQ(hex(converted.payload), hex(hex_bytes(c.payload)));
        }
    }
}

TEST(HevcAnnexB, ShortSpsGivesZeroProfileFieldsAndOneTemporalLayer) {
    // This SPS is nothing but its two-byte NAL header. It still counts as present, so a record is
    // built, and what cannot be read from it takes a default.
    const auto converted = hevc_annex_b_to_length_prefixed(access_unit({kVps, "42 01", kPps}));
    ASSERT_TRUE(converted.config.has_value());
    const auto record = to_vector(*converted.config);
    ASSERT_GE(record.size(), 23u);
    EXPECT_EQ(hex(std::span(record).subspan(1, 12)), hex(std::vector<std::uint8_t>(12, 0)));
    // 0B is the 0F of a full SPS without the nesting bit: one layer gives 08, and the length size
    // of 4 gives 03.
    EXPECT_EQ(record[21], 0x0B);
}

TEST(HevcAnnexB, StatesTheChromaFormatAndBitDepthsOfTheSps) {
    const auto built = [](std::uint32_t chroma, std::uint32_t luma_depth, std::uint32_t depth) {
        return hevc_sps_format(hevc_sps_head(0), chroma, luma_depth, depth).unit();
    };
    auto cut = hevc_sps_head(0);
    // Id 0, chroma format 2, 64 by 64, no window, luma offset 2, then no chroma depth. The
    // expected FD and F8 show that the 4:2:2 and 10-bit luma already read are given up together,
    // not mixed with defaults.
    cut.ue(0).ue(2).ue(64).ue(64).u(0, 1).ue(2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sps;
        const char* fields;  // record bytes 13 to 20, min_spatial_segmentation_idc to avgFrameRate
    };
    // Reserved bits are ones, so the chroma byte is FC plus the format and each depth byte F8 plus
    // its offset from 8. 4:4:4 with offsets 4 and 2 gives FF, FC and FA. Three bits hold offsets
    // up to 7, which leaves no way to state 16 bits.
    const Case cases[] = {
        {"4:2:0, 8 bits", hex_bytes(kSps), "F0 00 FC FD F8 F8 00 00"},
        {"4:2:0, 10 bits", built(1, 2, 2), "F0 00 FC FD FA FA 00 00"},
        {"4:2:2, 10 bits", built(2, 2, 2), "F0 00 FC FE FA FA 00 00"},
        {"4:4:4, 12-bit luma, 10-bit chroma", built(3, 4, 2), "F0 00 FC FF FC FA 00 00"},
        {"monochrome, 12 bits", built(0, 4, 4), "F0 00 FC FC FC FC 00 00"},
        {"16 bits cannot be stated: defaults", built(1, 8, 8), "F0 00 FC FD F8 F8 00 00"},
        {"cut before its bit depths: defaults", cut.cut(), "F0 00 FC FD F8 F8 00 00"},
        {"NAL header only: defaults", hex_bytes("42 01"), "F0 00 FC FD F8 F8 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = access_unit({kVps, kPps});
        input.insert(input.end(), {0, 0, 0, 1});
        input.insert(input.end(), c.sps.begin(), c.sps.end());
        const auto converted = hevc_annex_b_to_length_prefixed(input);
        ASSERT_TRUE(converted.config.has_value());
        const auto record = to_vector(*converted.config);
        // 38 is the 23 fixed bytes plus 5 for each of the three arrays: type byte, two-byte count
        // and two-byte unit length.
        ASSERT_EQ(record.size(),
                  38 + hex_bytes(kVps).size() + c.sps.size() + hex_bytes(kPps).size());
        EXPECT_EQ(hex(std::span(record).subspan(13, 8)), hex(hex_bytes(c.fields)));
    }
}

TEST(HevcAnnexB, BuildsNoHvccForAParameterSetBeyondSixteenBitLengths) {
    auto big_sps = hex_bytes(kSps);
    // 65536 is one more than a 16-bit length can state. Filling with AA keeps zeros out of the
    // tail, where they could form a start code and split the unit.
    big_sps.resize(65536, 0xAA);
    std::vector<std::uint8_t> input = access_unit({kVps, kPps});
    input.insert(input.end(), {0, 0, 0, 1});
    input.insert(input.end(), big_sps.begin(), big_sps.end());
    const auto converted = hevc_annex_b_to_length_prefixed(input);
    EXPECT_FALSE(converted.config.has_value());
    // Just the record is given up: a four-byte length has room for 65536, so the unit stays in the
    // payload.
    EXPECT_EQ(converted.payload.size(), input.size());
}

TEST(ParseHvcc, ReadsTheArraysAndRefusesWhatDoesNotFit) {
    // 22 bytes, ending in 0E. Each case adds the array count as the 23rd byte, then the arrays.
    const std::string header = "01 01 60 00 00 00 90 00 00 00 00 00 1E F0 00 FC FD F8 F8 00 00 0E ";
    struct Case {
        const char* name;
        std::string arrays;  // from numOfArrays on
        bool parsed;
        std::size_t vps, sps, pps;
    };
    // The low six bits give the type: 21 is 33 without the completeness bit and still an SPS
    // array, and 27 is 39, whose unit must be stepped over to find the next array. One-byte units
    // are kept here, unlike on the way from Annex B. Where a length says 9 and 2 bytes remain, the
    // whole record is refused.
    const Case cases[] = {
        {"no arrays", "00", true, 0, 0, 0},
        {"one of each, completeness bit ignored",
         "03 A0 00 01 00 02 40 01  21 00 01 00 02 42 01  A2 00 02 00 01 44 00 01 44", true, 1, 1,
         2},
        {"SEI array read and dropped", "02 27 00 01 00 03 4E 01 05  A1 00 01 00 02 42 01", true, 0,
         1, 0},
        {"empty array skipped", "01 A0 00 00", true, 0, 0, 0},
        {"second array missing", "02 A0 00 01 00 02 40 01", false, 0, 0, 0},
        {"array header cut short", "01 A0 00", false, 0, 0, 0},
        {"unit runs past the end", "01 A0 00 01 00 09 40 01", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = parse_hvcc(hex_bytes(header + c.arrays));
        ASSERT_EQ(config.has_value(), c.parsed);
        if (!config) continue;
        EXPECT_EQ(config->vps.size(), c.vps);
        EXPECT_EQ(config->sps.size(), c.sps);
        EXPECT_EQ(config->pps.size(), c.pps);
        EXPECT_EQ(config->nal_length_size, 3);  // (0x0E & 3) + 1
    }
    EXPECT_FALSE(parse_hvcc(hex_bytes(header)).has_value()) << "22 bytes";
    // With 01 in front this would be the accepted record without arrays, so the version alone
    // causes the refusal.
    EXPECT_FALSE(parse_hvcc(hex_bytes("00" + header.substr(2) + "00")).has_value()) << "version 0";
}

TEST(HevcParameterSets, WritesVpsThenSpsThenPpsBehindFourByteCodes) {
    HevcConfig config;
    config.pps = {Bytes::copy_of(hex_bytes("44 01"))};
    config.sps = {Bytes::copy_of(hex_bytes("42 01"))};
    config.vps = {Bytes::copy_of(hex_bytes("40 01"))};
    EXPECT_EQ(hex(hevc_parameter_sets_to_annex_b(config)),
              hex(hex_bytes("00 00 00 01 40 01 00 00 00 01 42 01 00 00 00 01 44 01")));
}

// x265 streams (delimiters, two slices a picture) against what ffmpeg's MP4 muxer stores for them
// as 'hvc1': Main; Main 10 with two temporal sub-layers; 4:2:2 at 10 bits.
TEST(HevcFixture, MatchesTheSamplesAndHvccOfAnMp4MadeFromTheSameStream) {
    for (const std::string name : {"hevc_main", "hevc_main10", "hevc_main422_10bit"}) {
        SCOPED_TRACE(name);
        const auto stream = fixture(name + ".hevc");
        const auto samples = fixture(name + ".samples");
        const auto hvcc = fixture(name + ".hvcC");

        // The access units as ffmpeg cut them, converted one at a time as a writer does.
        std::vector<std::uint8_t> converted_samples;
        std::size_t configs = 0;
        for (const auto access_unit : access_units(stream, name + ".access_units")) {
            const auto converted = hevc_annex_b_to_length_prefixed(access_unit);
            converted_samples.insert(converted_samples.end(), converted.payload.span().begin(),
                                     converted.payload.span().end());
            if (!converted.config) continue;
            ++configs;
            EXPECT_EQ(hex(*converted.config), hex(hvcc));
        }
        EXPECT_EQ(configs, 2u);  // both keyframes carry their parameter sets
        EXPECT_EQ(converted_samples, samples);

        const auto config = parse_hvcc(hvcc);
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(config->vps.size(), 1u);
        EXPECT_EQ(config->sps.size(), 1u);
        EXPECT_EQ(config->pps.size(), 1u);
        EXPECT_EQ(config->nal_length_size, 4);
        const Bytes parameter_sets = hevc_parameter_sets_to_annex_b(*config);
        // Finding them as one unbroken run shows that the sets and their four-byte codes come back
        // just as they stood side by side in the stream.
        EXPECT_NE(std::search(stream.begin(), stream.end(), parameter_sets.span().begin(),
                              parameter_sets.span().end()),
                  stream.end());

        // Length prefixes need no sample boundaries, so the samples of the whole stream are read
        // as one run. Going to Annex B and back must restore them, and a further pass must give
        // the same Annex B.
        const Bytes annex_b = length_prefixed_to_annex_b(samples, config->nal_length_size);
        const auto again = hevc_annex_b_to_length_prefixed(annex_b);
        EXPECT_EQ(to_vector(again.payload), samples);
        EXPECT_EQ(length_prefixed_to_annex_b(again.payload, 4), annex_b);
    }
}

}  // namespace
}  // namespace tavrinel::codec
