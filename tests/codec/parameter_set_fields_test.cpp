// The chroma format and bit depths read from H.264 and HEVC sequence parameter sets.

#include "codec/parameter_set_fields.hpp"

#include <gtest/gtest.h>

#include <string>

#include "codec/bitstream_test_support.hpp"
#include "codec/field_writer.hpp"

namespace tavrinel::codec {
namespace {

using testing::FieldWriter;
using testing::fixture;
using testing::hevc_sps_format;
using testing::hevc_sps_head;
using testing::hex;
using testing::hex_bytes;

std::string text(const std::optional<PictureFormat>& format) {
    if (!format) return "none";
    return std::to_string(format->chroma_format_idc) + " " +
           std::to_string(format->bit_depth_luma_minus8) + " " +
           std::to_string(format->bit_depth_chroma_minus8);
}

// The first SPS listed in a committed avcC or hvcC, as it stands in the stream.
std::vector<std::uint8_t> fixture_sps(const std::string& name, std::size_t length_at) {
    // length_at is the offset of a 16-bit big-endian length with the unit right behind it: 6 in an
    // avcC, after five fixed bytes and the SPS count. A record too short for the length or for the
    // unit gives an empty vector.
    const auto record = fixture(name);
    if (record.size() < length_at + 2) return {};
    const std::size_t length = (std::size_t{record[length_at]} << 8) | record[length_at + 1];
    if (record.size() < length_at + 2 + length) return {};
    const auto begin = record.begin() + static_cast<std::ptrdiff_t>(length_at + 2);
    return {begin, begin + static_cast<std::ptrdiff_t>(length)};
}

// The SPS array follows the VPS array in the hvcC records the fixtures hold.
std::vector<std::uint8_t> hvcc_fixture_sps(const std::string& name) {
    const auto record = fixture(name);
    // The VPS length stands at 26, after 23 fixed bytes and the 3 that open the VPS array, which
    // must hold a single VPS for this sum to work. Three more bytes open the SPS array: a 13-byte
    // VPS puts the SPS length at 28 + 13 + 3 = 44. at() throws on a record too short to hold the
    // VPS length.
    const std::size_t vps_length = (std::size_t{record.at(26)} << 8) | record.at(27);
    return fixture_sps(name, 28 + vps_length + 3);
}

TEST(UnescapeUnit, DropsEachThreeBehindTwoZeros) {
    struct Case {
        const char* name;
        const char* unit;
        const char* unescaped;
    };
    // The byte behind the 03 plays no part: the 03 goes before 01, before 80 and at the end of the
    // unit. In 00 00 03 03 the first one goes and resets the count, so the second has no zeros
    // before it and stays.
    const Case cases[] = {
        {"one emulation prevention byte", "42 00 00 03 01 AA", "42 00 00 01 AA"},
        {"two in a row", "00 00 03 00 00 03 00", "00 00 00 00 00"},
        {"the zero count starts afresh after a dropped byte", "00 00 03 03", "00 00 03"},
        {"three zeros before it", "00 00 00 03 80", "00 00 00 80"},
        {"one zero is not enough", "00 03 00 03", "00 03 00 03"},
        {"at the very end", "AA 00 00 03", "AA 00 00"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(unescape_unit(hex_bytes(c.unit))), hex(hex_bytes(c.unescaped)));
    }
}

TEST(AvcSpsPictureFormat, ReadsTheFieldsOfProfilesThatCarryThem) {
    // NAL header, profile_idc, constraint flags 0, level 3.1, seq_parameter_set_id 0.
    const auto head = [](std::uint32_t profile_idc) {
        FieldWriter sps;
        sps.bytes("67").u(profile_idc, 8).bytes("00 1F").ue(0);
        return sps;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sps;  // unescaped
        const char* format;             // chroma_format_idc, luma and chroma depth - 8, or none
    };
    // Were the one-bit flag not skipped, High 4:4:4 would take its 1 as luma offset 0 and the next
    // code as chroma 4, giving 3 0 4. Main and the unknown profile mean 4:2:0 at 8 bits, even
    // where nothing follows the id. An offset of 6 (14 bits) passes and 7 does not. A bad id is
    // refused although sound fields follow it, and a cut SPS gives none, not the part already
    // read.
    const Case cases[] = {
        {"x264 High", unescape_unit(fixture_sps("h264_high.avcC", 6)), "1 0 0"},
        {"x264 High 4:2:2 at 10 bits", unescape_unit(fixture_sps("h264_high422_10bit.avcC", 6)),
         "2 2 2"},
        {"Main carries no fields", unescape_unit(fixture_sps("h264_main.avcC", 6)), "1 0 0"},
        {"a profile unknown here carries none", head(16).cut(), "1 0 0"},
        {"High 4:4:4 skips separate_colour_plane_flag", head(244).ue(3).u(1, 1).ue(4).ue(6).rbsp(),
         "3 4 6"},
        {"monochrome High", head(100).ue(0).ue(0).ue(0).rbsp(), "0 0 0"},
        {"the withdrawn High 4:4:4 profile", head(144).ue(3).u(0, 1).ue(2).ue(2).rbsp(), "3 2 2"},
        {"a scalable profile", head(83).ue(1).ue(1).ue(1).rbsp(), "1 1 1"},
        {"the largest id", FieldWriter().bytes("67 6E 00 1F").ue(31).ue(1).ue(2).ue(2).rbsp(),
         "1 2 2"},
        {"cut before the chroma bit depth", head(110).ue(1).ue(2).cut(), "none"},
        {"cut inside the profile fields", hex_bytes("67 64"), "none"},
        {"empty", {}, "none"},
        {"an id above 31", FieldWriter().bytes("67 64 00 1F").ue(32).ue(1).ue(0).ue(0).rbsp(),
         "none"},
        {"chroma_format_idc 4", head(100).ue(4).ue(0).ue(0).rbsp(), "none"},
        {"15 bits", head(244).ue(1).ue(7).ue(0).rbsp(), "none"},
        {"a code of 32 leading zeros",
         FieldWriter().bytes("67 64 00 1F").u(0, 32).u(1, 1).u(0, 32).ue(1).ue(0).ue(0).rbsp(),
         "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(avc_sps_picture_format(c.sps)), c.format);
    }
}

TEST(HevcSpsPictureFormat, WalksProfileTierLevelToTheFields) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sps;  // unescaped
        const char* format;             // chroma_format_idc, luma and chroma depth - 8, or none
    };
    auto one_layer = hevc_sps_head(0);
    // Three sub-layers: the first states profile and level, the second level only.
    auto sub_layers = hevc_sps_head(2).u(1, 1).u(1, 1).u(0, 1).u(1, 1).u(0, 2 * 6);
    // Eleven profile bytes and a level byte for the first sub-layer, then a lone level byte for
    // the second: 13 bytes to step over, as announced by the 16 bits of presence flags and padding
    // before them.
    sub_layers.bytes("01 60 00 00 00 90 00 00 00 00 00").bytes("3C").bytes("3C");
    auto windowed = hevc_sps_head(0);
    // Id 0, 4:2:2, 64 by 60, then a window flag of 1 and four offsets before the depths. Leaving
    // the offsets unread would take the first two, 0 and 2, as depths and give 2 0 2.
    windowed.ue(0).ue(2).ue(64).ue(60).u(1, 1).ue(0).ue(2).ue(0).ue(2).ue(1).ue(1);
    auto depth_cut = hevc_sps_head(0);
    depth_cut.ue(0).ue(1).ue(64).ue(64).u(0, 1).ue(2);
    // A stated 7 means eight sub-layers, one more than HEVC allows.
    auto too_many_layers = hevc_sps_head(7);
    auto high_id = hevc_sps_head(0);
    high_id.ue(16).ue(1).ue(64).ue(64).u(0, 1).ue(0).ue(0);
    // An offset of 8 is read here although an hvcC cannot state it; 9 is refused. The 4:4:4 case
    // adds its fields to a copy of one_layer, which later cases use again. The cut sub-layer case
    // ends after 2 of the 11 profile bytes its flag announces.
    const Case cases[] = {
        {"x265 Main", unescape_unit(hvcc_fixture_sps("hevc_main.hvcC")), "1 0 0"},
        {"x265 Main 10 with two sub-layers", unescape_unit(hvcc_fixture_sps("hevc_main10.hvcC")),
         "1 2 2"},
        {"x265 4:2:2 at 10 bits", unescape_unit(hvcc_fixture_sps("hevc_main422_10bit.hvcC")),
         "2 2 2"},
        {"sub-layer profile and level, escaped and unescaped",
         unescape_unit(hevc_sps_format(sub_layers, 1, 1, 1).unit()), "1 1 1"},
        {"conformance window", windowed.rbsp(), "2 1 1"},
        {"4:4:4 skips separate_colour_plane_flag",
         FieldWriter(one_layer).ue(0).ue(3).u(1, 1).ue(64).ue(64).u(0, 1).ue(4).ue(4).rbsp(),
         "3 4 4"},
        {"16 bits", hevc_sps_format(one_layer, 1, 8, 8).rbsp(), "1 8 8"},
        {"17 bits", hevc_sps_format(one_layer, 1, 9, 0).rbsp(), "none"},
        {"chroma_format_idc 4", hevc_sps_format(one_layer, 4, 0, 0).rbsp(), "none"},
        {"an id above 15", high_id.rbsp(), "none"},
        {"eight sub-layers", hevc_sps_format(too_many_layers, 1, 0, 0).rbsp(), "none"},
        {"cut before the chroma bit depth", depth_cut.cut(), "none"},
        {"cut inside the sub-layer profile", hevc_sps_head(1).u(1, 1).u(0, 15).bytes("01 60").cut(),
         "none"},
        {"NAL header only", hex_bytes("42 01"), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(hevc_sps_picture_format(c.sps)), c.format);
    }
}

// Which set a unit is and its id, read from the unit as it stands in the stream.
TEST(ParameterSetKey, ReadsTheKindAndTheIdOfEachSet) {
    // Kind and id fail separately: no key means the unit is not a parameter set, while a key
    // without an id is a set whose id is cut off or out of range.
    auto text_of = [](const std::optional<ParameterSetKey>& key) -> std::string {
        if (!key) return "none";
        const char* kind = key->kind == ParameterSetKind::Video      ? "VPS"
                           : key->kind == ParameterSetKind::Sequence ? "SPS"
                                                                     : "PPS";
        return std::string(kind) + " " + (key->id ? std::to_string(*key->id) : "-");
    };
    struct Case {
        const char* name;
        bool hevc;
        std::vector<std::uint8_t> unit;
        const char* key;  // kind and id ("-": none reads), or none for a unit that is no set
    };
    auto sub_layers = hevc_sps_head(2).u(1, 1).u(1, 1).u(0, 1).u(1, 1).u(0, 2 * 6);
    sub_layers.bytes("01 60 00 00 00 90 00 00 00 00 00").bytes("3C").bytes("3C").ue(9);
    // The NAL type gives the kind: 67 and 68 hold 7 and 8 in their low five bits, while 40, 42 and
    // 44 shifted right by one are 32, 33 and 34. A PPS states its own id before that of its SPS,
    // so 255 is the key and the 31 behind it is not. A VPS has its id in the four bits after the
    // header.
    const Case cases[] = {
        {"H.264 SPS", false, FieldWriter().bytes("67 64 00 1F").ue(5).ue(1).unit(), "SPS 5"},
        {"H.264 SPS with the largest id", false, FieldWriter().bytes("67 64 00 1F").ue(31).unit(), "SPS 31"},
        {"H.264 SPS with an id above 31", false, FieldWriter().bytes("67 64 00 1F").ue(32).unit(), "SPS -"},
        {"H.264 SPS cut before its id", false, hex_bytes("67 42"), "SPS -"},
        {"H.264 PPS", false, FieldWriter().bytes("68").ue(255).ue(31).unit(), "PPS 255"},
        {"H.264 PPS with an id above 255", false, FieldWriter().bytes("68").ue(256).ue(0).unit(), "PPS -"},
        {"H.264 slice", false, FieldWriter().bytes("65").ue(0).ue(7).ue(1).unit(), "none"},
        {"empty", false, {}, "none"},
        {"HEVC VPS", true, FieldWriter().bytes("40 01").u(3, 4).u(3, 2).u(0, 6).unit(), "VPS 3"},
        {"HEVC VPS cut before its id", true, hex_bytes("40 01"), "VPS -"},
        {"HEVC SPS behind an escaped profile", true, hevc_sps_head(0).ue(15).unit(), "SPS 15"},
        {"HEVC SPS behind sub-layer profiles", true, sub_layers.unit(), "SPS 9"},
        {"HEVC SPS with an id above 15", true, hevc_sps_head(0).ue(16).unit(), "SPS -"},
        {"HEVC SPS with eight sub-layers", true, hevc_sps_head(7).ue(0).unit(), "SPS -"},
        {"HEVC PPS", true, FieldWriter().bytes("44 01").ue(63).ue(15).unit(), "PPS 63"},
        {"HEVC PPS with an id above 63", true, FieldWriter().bytes("44 01").ue(64).ue(0).unit(), "PPS -"},
        {"HEVC slice", true, FieldWriter().bytes("26 01").u(1, 1).ue(0).unit(), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The codec must be told, since the bytes do not show it: 44 opens a PPS in HEVC but is
        // type 4 in H.264.
        EXPECT_EQ(text_of(c.hevc ? hevc_parameter_set_key(c.unit) : avc_parameter_set_key(c.unit)), c.key);
    }
}

}  // namespace
}  // namespace tavrinel::codec
