// The initialisation segment: ftyp and moov with the sample entry of every codec kind.

#include "container/isobmff/writer/init_segment.hpp"

#include <gtest/gtest.h>

#include "codec/bitstream_test_support.hpp"
#include "container/isobmff/mp4_test_support.hpp"

namespace tavrinel::container::isobmff {
namespace {

using codec::testing::hex;
using codec::testing::hex_bytes;
using testing::find_all;
using testing::find_box;
using testing::layout;

// Width and height stay at their defaults, so tests that look at picture sizes set them on the
// returned value.
Mp4TrackConfig track(Mp4CodecKind kind, std::uint32_t stream_id, TimeBase time_base,
                     std::string_view config_hex = "") {
    Mp4TrackConfig t;
    t.kind = kind;
    t.stream_id = stream_id;
    t.time_base = time_base;
    t.codec_config = Bytes::copy_of(hex_bytes(config_hex));
    return t;
}

// The writers append to the vector they are given; a fresh one puts the box at offset 0, so its
// bytes can be compared whole.
std::vector<std::uint8_t> ftyp_of(std::span<const Mp4TrackConfig> tracks) {
    std::vector<std::uint8_t> out;
    write_ftyp(out, tracks);
    return out;
}

std::vector<std::uint8_t> moov_of(std::span<const Mp4TrackConfig> tracks) {
    std::vector<std::uint8_t> out;
    write_moov(out, tracks);
    return out;
}

std::vector<std::uint8_t> moov_of(const Mp4TrackConfig& one) { return moov_of(std::span(&one, 1)); }

TEST(InitSegment, OneH264TrackIsLaidOutByteForByte) {
    Mp4TrackConfig h264 =
        track(Mp4CodecKind::Avc, 0, {1, 90000}, "01 4D 40 1E FF E1 00 00 01 00 00");
    h264.width = 1920;
    h264.height = 1080;
    const std::vector<Mp4TrackConfig> tracks = {h264};

    EXPECT_EQ(hex(ftyp_of(tracks)),
              hex(layout("00 00 00 20 'ftyp' 'isom' 00 00 02 00 'isom' 'iso2' 'avc1' 'mp41'")));
    // Each {n} fills n zero bytes. The sizes nest: moov 0x25A = 602 is its 8-byte header, mvhd
    // 108, trak 446 and mvex 40. tkhd holds the width as 16.16 fixed point, 1920 as 07 80 00 00,
    // while the avc1 entry has plain 16 bits, 07 80. The last mvhd field, next_track_ID, is 2
    // because stream 0 has track_ID 1.
    const char* expected_moov = R"(
        00 00 02 5A 'moov'
          00 00 00 6C 'mvhd' {4} {4} {4} 00 00 03 E8 {4} 00 01 00 00 01 00 {10}
            00 01 00 00 {12} 00 01 00 00 {12} 40 00 00 00  {24} 00 00 00 02
          00 00 01 BE 'trak'
            00 00 00 5C 'tkhd' 00 00 00 07 {4} {4} 00 00 00 01 {4} {4} {8} {4} 01 00 00 00
              00 01 00 00 {12} 00 01 00 00 {12} 40 00 00 00  07 80 00 00 04 38 00 00
            00 00 01 5A 'mdia'
              00 00 00 20 'mdhd' {4} {4} {4} 00 01 5F 90 {4} 55 C4 00 00
              00 00 00 2D 'hdlr' {4} {4} 'vide' {12} 'VideoHandler' 00
              00 00 01 05 'minf'
                00 00 00 14 'vmhd' 00 00 00 01 {8}
                00 00 00 24 'dinf'
                  00 00 00 1C 'dref' {4} 00 00 00 01  00 00 00 0C 'url ' 00 00 00 01
                00 00 00 C5 'stbl'
                  00 00 00 79 'stsd' {4} 00 00 00 01
                    00 00 00 69 'avc1' {6} 00 01 {16} 07 80 04 38 00 48 00 00 00 48 00 00
                      {4} 00 01 {32} 00 18 FF FF
                      00 00 00 13 'avcC' 01 4D 40 1E FF E1 00 00 01 00 00
                  00 00 00 10 'stts' {4} {4}
                  00 00 00 10 'stsc' {4} {4}
                  00 00 00 14 'stsz' {4} {4} {4}
                  00 00 00 10 'stco' {4} {4}
          00 00 00 28 'mvex'
            00 00 00 20 'trex' {4} 00 00 00 01 00 00 00 01 {4} {4} {4})";
    EXPECT_EQ(hex(moov_of(tracks)), hex(layout(expected_moov)));
}

// ftyp names the brand of the first video track in registration order. Audio adds none, so a file
// with only audio has three compatible brands and a size of 0x1C = 28 instead of 32.
TEST(InitSegment, FtypBrandAndTrakOrderFollowRegistration) {
    struct Case {
        const char* name;
        std::vector<Mp4CodecKind> kinds;
        const char* ftyp;
        std::vector<std::string> handlers;
    };
    const Case cases[] = {
        {"audio before video",
         {Mp4CodecKind::Aac, Mp4CodecKind::Hevc},
         "00 00 00 20 'ftyp' 'isom' 00 00 02 00 'isom' 'iso2' 'hvc1' 'mp41'",
         {"soun", "vide"}},
        {"only audio",
         {Mp4CodecKind::Opus, Mp4CodecKind::Aac},
         "00 00 00 1C 'ftyp' 'isom' 00 00 02 00 'isom' 'iso2' 'mp41'",
         {"soun", "soun"}},
        {"first video wins",
         {Mp4CodecKind::Av1, Mp4CodecKind::Vp9},
         "00 00 00 20 'ftyp' 'isom' 00 00 02 00 'isom' 'iso2' 'av01' 'mp41'",
         {"vide", "vide"}},
        {"vp09",
         {Mp4CodecKind::Vp9},
         "00 00 00 20 'ftyp' 'isom' 00 00 02 00 'isom' 'iso2' 'vp09' 'mp41'",
         {"vide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Mp4TrackConfig> tracks;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            tracks.push_back(track(c.kinds[i], static_cast<std::uint32_t>(i), {1, 48000}));
        }
        EXPECT_EQ(hex(ftyp_of(tracks)), hex(layout(c.ftyp)));
        const auto moov = moov_of(tracks);
        std::vector<std::string> handlers;
        for (const auto& hdlr : find_all(moov, "moov/trak/mdia/hdlr")) {
            // The handler type sits at 16, after the 8-byte box header, 4 bytes of version and
            // flags and 4 of pre_defined. It has no terminator, hence the explicit length.
            handlers.emplace_back(reinterpret_cast<const char*>(&hdlr.bytes[16]), 4);
        }
        EXPECT_EQ(handlers, c.handlers);
    }
}

// Stream id 5 gives track_ID 6. For 0xFFFFFFFF the addition would wrap to 0, which is no valid
// track_ID, so the maximum stays; next_track_ID would overflow in the same way and is held too.
TEST(InitSegment, TrackIdsAreStreamIdsPlusOneHeldAtTheLargestValue) {
    const std::vector<Mp4TrackConfig> tracks = {track(Mp4CodecKind::Avc, 5, {1, 90000}),
                                                track(Mp4CodecKind::Aac, 0xFFFFFFFF, {1, 48000})};
    const auto moov = moov_of(tracks);
    std::vector<std::uint32_t> tkhd_ids, trex_ids;
    // In a version 0 tkhd the track_ID follows header, version and flags and two 4-byte times, at
    // 8 + 4 + 4 + 4 = 20. In trex it comes right after version and flags, at 12.
    for (const auto& tkhd : find_all(moov, "moov/trak/tkhd")) tkhd_ids.push_back(tkhd.u32(20));
    for (const auto& trex : find_all(moov, "moov/mvex/trex")) trex_ids.push_back(trex.u32(12));
    EXPECT_EQ(tkhd_ids, (std::vector<std::uint32_t>{6, 0xFFFFFFFF}));
    EXPECT_EQ(trex_ids, tkhd_ids);
    EXPECT_EQ(find_box(moov, "moov/mvhd").u32(104), 0xFFFFFFFFu);  // next_track_ID
}

// Cutting to 16 bits would turn 70000 into 4464 and 65536 into 0, so both are held at 65535. In
// tkhd that reads 0xFFFF0000, as the low 16 bits are the fraction.
TEST(InitSegment, PictureSizesAboveSixteenBitsSaturate) {
    Mp4TrackConfig wide = track(Mp4CodecKind::Av1, 0, {1, 90000});
    wide.width = 70000;
    wide.height = 65536;
    const auto moov = moov_of(wide);
    const auto tkhd = find_box(moov, "moov/trak/tkhd");
    EXPECT_EQ(tkhd.u32(84), 0xFFFF0000u);
    EXPECT_EQ(tkhd.u32(88), 0xFFFF0000u);
    const auto entry = find_box(moov, "moov/trak/mdia/minf/stbl/stsd/av01");
    EXPECT_EQ(entry.u32(32), 0xFFFFFFFFu);  // width and height, 16 bits each
}

// The rate field is 16.16 fixed point, so 48000 (0xBB80) becomes 0xBB800000. 96000 is 0x17700 and
// needs 17 bits; the top one is lost and 0x7700 remains.
TEST(InitSegment, AacEntryTakesItsRateFromTheTimescaleAndCarriesTheConfigInEsds) {
    struct Case {
        const char* name;
        std::uint32_t timescale;
        const char* config;
        std::uint32_t samplerate_field;
        const char* esds;
    };
    // The esds sizes nest: the ES descriptor's 0x19 = 25 is 3 bytes of id and flags, a decoder
    // config of 2 + 17 and the 3 closing bytes. Those 17 are 13 fixed bytes plus 2 + 2 for the
    // AudioSpecificConfig.
    const Case cases[] = {
        {"48 kHz with a config", 48000, "11 90", 0xBB800000,
         "00 00 00 27 'esds' {4} 03 19 00 01 00 04 11 40 15 00 00 00 00 01 F4 00 00 01 F4 00"
         " 05 02 11 90 06 01 02"},
        {"96 kHz keeps the low 16 bits", 96000, "11 90", 0x77000000, nullptr},
        {"no config: AAC-LC 44.1 kHz stereo", 44100, "", 0xAC440000,
         "00 00 00 27 'esds' {4} 03 19 00 01 00 04 11 40 15 00 00 00 00 01 F4 00 00 01 F4 00"
         " 05 02 12 10 06 01 02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto moov = moov_of(track(Mp4CodecKind::Aac, 0, {1, c.timescale}, c.config));
        const auto mp4a = find_box(moov, "moov/trak/mdia/minf/stbl/stsd/mp4a");
        EXPECT_EQ(mp4a.u32(24), 0x00020010u);  // channelcount 2, samplesize 16
        EXPECT_EQ(mp4a.u32(32), c.samplerate_field);
        if (c.esds != nullptr) {
            EXPECT_EQ(hex(find_box(moov, "moov/trak/mdia/minf/stbl/stsd/mp4a/esds").bytes),
                      hex(layout(c.esds)));
        }
    }
}

// An expandable descriptor size: 7 bits a byte, high bit on every byte but the last.
struct Descriptor {
    std::uint8_t tag = 0;
    std::size_t header = 0;  // tag and size bytes
    std::size_t size = 0;
};

// `at` must be the index of a tag byte. The header count starts at 1 for the tag and grows with
// each size byte, so at + header is where the payload begins. For 81 61 the loop gets 1, then 1 *
// 128 + 97 = 225.
Descriptor read_descriptor(std::span<const std::uint8_t> bytes, std::size_t at) {
    Descriptor d{bytes[at], 1, 0};
    for (;;) {
        const std::uint8_t b = bytes[at + d.header++];
        d.size = (d.size << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return d;
    }
}

TEST(InitSegment, EsdsDescriptorSizesUseTheLongFormOnceTheyReach128) {
    struct Case {
        std::size_t config_size;
        const char* es_header;  // tag and size bytes of the ES descriptor
    };
    // While all sizes are short, the ES size is the config size plus 23: 104 gives 127 = 7F and
    // 105 gives 128 = 81 00. From 200 on the two inner descriptors need a second size byte as
    // well, so 200 + 25 = 225 = 81 61, and 5025 = 39 * 128 + 33 = A7 21.
    const Case cases[] = {{104, "03 7F"}, {105, "03 81 00"}, {200, "03 81 61"}, {5000, "03 A7 21"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config_size);
        std::vector<std::uint8_t> config(c.config_size);
        for (std::size_t i = 0; i < config.size(); ++i) config[i] = static_cast<std::uint8_t>(i);
        Mp4TrackConfig aac = track(Mp4CodecKind::Aac, 0, {1, 48000});
        aac.codec_config = Bytes::copy_of(config);
        const auto moov = moov_of(aac);
        const auto esds = find_box(moov, "moov/trak/mdia/minf/stbl/stsd/mp4a/esds").bytes;
        const auto es_header = hex_bytes(c.es_header);
        EXPECT_EQ(hex(esds.subspan(12, es_header.size())), hex(es_header));

        const auto es = read_descriptor(esds, 12);
        EXPECT_EQ(12 + es.header + es.size, esds.size());
        // The ES descriptor starts at 12, behind the box header and version and flags; its own
        // fixed part is 3 bytes, the ES_ID and a flags byte. The decoder config has 13 fixed bytes
        // before the next nested descriptor.
        const auto decoder_config = read_descriptor(esds, 12 + es.header + 3);
        EXPECT_EQ(decoder_config.tag, 0x04);
        const std::size_t info_at = 12 + es.header + 3 + decoder_config.header + 13;
        const auto info = read_descriptor(esds, info_at);
        EXPECT_EQ(info.tag, 0x05);
        // Stops here on a mismatch, because the next line cuts the span by info.size.
        ASSERT_EQ(info.size, config.size());
        EXPECT_EQ(hex(esds.subspan(info_at + info.header, info.size)), hex(config));
        EXPECT_EQ(hex(esds.last(3)), "06 01 02");
    }
}

// OpusHead is little-endian and dOps big-endian, so a pre-skip of 312 turns from 38 01 into 01 38.
// The magic is dropped and the version becomes 0. A header that cannot be used is replaced as a
// whole; no field of it is kept.
TEST(InitSegment, OpusHeadBecomesDopsOrThePlaceholder) {
    constexpr const char* kPlaceholder = "00 02 0F 00 00 00 BB 80 00 00 00";
    struct Case {
        const char* name;
        const char* config;
        const char* dops;
    };
    // A family 0 header has 19 bytes, so 18 is one short. Family 1 with 6 channels needs 8 more: a
    // stream count, a coupled count and one mapping byte per channel. The incomplete case has 5 of
    // them.
    const Case cases[] = {
        {"family 0, version 1 written as 0", "'OpusHead' 01 02 38 01 80 BB 00 00 00 00 00",
         "00 02 01 38 00 00 BB 80 00 00 00"},
        {"gain and rate turned big-endian", "'OpusHead' 01 01 00 0F 44 AC 00 00 FE FF 00",
         "00 01 0F 00 00 00 AC 44 FF FE 00"},
        {"family 1 with its mapping table",
         "'OpusHead' 01 06 38 01 80 BB 00 00 00 00 01 04 02 00 04 01 02 03 05",
         "00 06 01 38 00 00 BB 80 00 00 01 04 02 00 04 01 02 03 05"},
        {"family 1 lacking part of its table",
         "'OpusHead' 01 06 38 01 80 BB 00 00 00 00 01 04 02 00 04 01", kPlaceholder},
        {"18 bytes", "'OpusHead' 01 02 38 01 80 BB 00 00 00 00", kPlaceholder},
        {"not an OpusHead", "'OpusTags' 01 02 38 01 80 BB 00 00 00 00 00", kPlaceholder},
        {"none", "", kPlaceholder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp4TrackConfig opus = track(Mp4CodecKind::Opus, 0, {1, 48000});
        opus.codec_config = Bytes::copy_of(layout(c.config));
        const auto moov = moov_of(opus);
        const auto dops = find_box(moov, "moov/trak/mdia/minf/stbl/stsd/Opus/dOps").bytes;
        EXPECT_EQ(hex(dops.subspan(8)), hex(hex_bytes(c.dops)));
        const auto entry = find_box(moov, "moov/trak/mdia/minf/stbl/stsd/Opus");
        EXPECT_EQ(entry.u32(32), 0xBB800000u);
    }
}

// The box is written even when no configuration is known. The avcC placeholder, for example,
// declares one SPS and one PPS, each of length 0.
TEST(InitSegment, TracksWithoutAConfigurationGetPlaceholderRecords) {
    struct Case {
        Mp4CodecKind kind;
        const char* box_path;
        const char* payload;
    };
    const Case cases[] = {
        {Mp4CodecKind::Avc, "avc1/avcC", "01 42 00 1E FF E1 00 00 01 00 00"},
        {Mp4CodecKind::Hevc, "hvc1/hvcC", "01 {12} F0 00 FC FC F8 F8 00 00 03 00"},
        {Mp4CodecKind::Av1, "av01/av1C", "81 00 00 00"},
        {Mp4CodecKind::Vp9, "vp09/vpcC", "01 00 00 00 00 0A 82 02 02 02 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box_path);
        const auto moov = moov_of(track(c.kind, 0, {1, 90000}));
        const auto box = find_box(moov, std::string("moov/trak/mdia/minf/stbl/stsd/") + c.box_path);
        // Just the 8-byte box header is skipped, so for vpcC the version and flags, 01 00 00 00,
        // are part of the comparison.
        EXPECT_EQ(hex(box.bytes.subspan(8)), hex(layout(c.payload)));
    }
}

// A vpcC configuration brings its own version and flags; the writer must not add them again. The
// bytes differ from the VP9 placeholder, so writing that instead would fail here.
TEST(InitSegment, ConfigurationsAreWrittenAsGiven) {
    const char* vpcc = "01 00 00 00 02 1F 82 01 01 01 00 00";
    const auto moov = moov_of(track(Mp4CodecKind::Vp9, 0, {1, 90000}, vpcc));
    const auto box = find_box(moov, "moov/trak/mdia/minf/stbl/stsd/vp09/vpcC");
    EXPECT_EQ(hex(box.bytes.subspan(8)), hex(hex_bytes(vpcc)));
}

// 2/50 reduces to 1/25 and 1000/48000 to 1/48, while 1001/30000 has no common factor. mdhd has no
// place for the numerator, so sample times must be multiplied by it elsewhere.
TEST(InitSegment, TimescaleIsTheTimeBaseDenominatorInLowestTerms) {
    struct Case {
        TimeBase time_base;
        std::uint32_t timescale;
    };
    const Case cases[] = {
        {{1, 90000}, 90000}, {{1001, 30000}, 30000}, {{2, 50}, 25}, {{1000, 48000}, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timescale);
        const auto moov = moov_of(track(Mp4CodecKind::Avc, 0, c.time_base));
        EXPECT_EQ(find_box(moov, "moov/trak/mdia/mdhd").u32(20), c.timescale);
    }
}

// The samples are described in the fragments, so the four tables after stsd are empty but still
// present, in this order.
TEST(InitSegment, StblHoldsTheSampleEntryAndEmptyTables) {
    std::vector<std::uint8_t> stbl;
    write_stbl(track(Mp4CodecKind::Av1, 0, {1, 90000}, "81 00 0C 00"), stbl);
    std::vector<std::string> types;
    for (const auto& box : testing::boxes_in(find_box(stbl, "stbl").bytes.subspan(8))) {
        types.push_back(box.type);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "stco"}));
    // 86 bytes are the visual sample entry with its header, 12 are av1C: 8 of header and 4 of
    // configuration.
    EXPECT_EQ(find_box(stbl, "stbl/stsd/av01").bytes.size(), 86u + 12u);
}

}  // namespace
}  // namespace tavrinel::container::isobmff
