// The MP4 reader's movie side: the tracks and stream descriptions it learns from the movie box,
// checked against ffprobe's view of ffmpeg-made files and against hand-built boxes, and how the
// push reader consumes, waits for and refuses top-level boxes.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "container/isobmff/demuxer_test_support.hpp"
#include "support/chunked_push.hpp"

namespace tavrinel::container::isobmff {
namespace {

using testing::audio_entry;
using testing::be;
using testing::box;
using testing::Buf;
using testing::cat;
using testing::fixture;
using testing::full_box;
using testing::hdlr;
using testing::hex;
using testing::hex_bytes;
using testing::large_box;
using testing::mdhd;
using testing::stsd;
using testing::text;
using testing::tkhd;
using testing::trak;
using testing::visual_entry;
using tavrinel::testing::expect_chunking_invariant;
using tavrinel::testing::push_in_chunks;

// These names are compared with the codec field of the recorded ffprobe output, so they have to
// stay spelled as ffprobe spells them. The switch has no default, and a value outside the listed
// kinds falls through to "?", which keeps describe printable.
const char* kind_name(Mp4CodecKind kind) {
    switch (kind) {
        case Mp4CodecKind::Avc: return "h264";
        case Mp4CodecKind::Hevc: return "hevc";
        case Mp4CodecKind::Av1: return "av1";
        case Mp4CodecKind::Vp9: return "vp9";
        case Mp4CodecKind::Aac: return "aac";
        case Mp4CodecKind::Opus: return "opus";
    }
    return "?";
}

// Unpacks the code from its high byte down, the order in which the four letters stand in the file:
// 0x63656E63 gives "cenc".
std::string fourcc_text(std::uint32_t code) {
    // Zero marks a track for which no scheme was recorded. Spelling it as "none" keeps four NUL
    // characters out of the line that tests compare.
    if (code == 0) return "none";
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
}

// Everything the reader publishes about its tracks, one line per track.
std::string describe(const IsoBmffDemuxer& reader) {
    // Tests compare this text whole or by its start, so the field order, the separators and the
    // closing newline are part of what they expect. A change here means changing the expected
    // strings too.
    std::ostringstream out;
    for (std::size_t i = 0; i < reader.tracks().size(); ++i) {
        // tracks() and protections() are parallel: the same index in both describes the same
        // track.
        const Mp4Track& t = reader.tracks()[i];
        const TrackProtection& p = reader.protections()[i];
        out << "stream=" << t.stream_id << " track=" << t.track_id << " " << kind_name(t.codec_kind) << " "
            << t.time_base.num << "/" << t.time_base.den << " " << t.width << "x" << t.height
            << " config=" << hex(t.codec_config);
        // The protection part is printed only for a protected entry, and its tenc part only when
        // usable encryption parameters were found. A line ending in "scheme=cenc" therefore means
        // the scheme was read but no encryption was stored.
        if (p.protected_entry) {
            out << " protected scheme=" << fourcc_text(p.scheme);
            if (p.encryption) {
                // The braces turn the one-byte IV size into an int. Streamed as it is, a uint8_t
                // would come out as a character instead of a number such as 8.
                out << " tenc=" << p.encryption->is_protected << "/" << int{p.encryption->per_sample_iv_size}
                    << "/" << hex(p.encryption->kid) << "/" << hex(p.encryption->constant_iv.span());
            }
        }
        out << "\n";
    }
    return out.str();
}

// Feeds the file in pieces of the given size and returns the description of the tracks at the end.
// It polls no packets, so it shows only what was learned from the movie box. A push that fails is
// reported as a test failure, but the remaining pieces still go in.
std::string read_in_chunks(std::span<const std::uint8_t> file, std::size_t chunk) {
    IsoBmffDemuxer reader;
    push_in_chunks(file, chunk, [&](auto piece) { EXPECT_TRUE(reader.push_bytes(piece).ok()); });
    return describe(reader);
}

std::string read_whole(const Buf& file) { return read_in_chunks(file, tavrinel::testing::kWhole); }

// ffprobe's view of one stream, as the fixture script recorded it.
using ProbeStream = std::map<std::string, std::string>;

// Each line of the .probe file is one stream, made of key=value fields separated by white space,
// so a value can't contain a space. The vector keeps the order of the lines, which the fixture
// test matches against the order of the reader's tracks.
std::vector<ProbeStream> probe(const std::string& file) {
    const Buf text_bytes = fixture("mp4/" + file + ".probe");
    std::istringstream lines(std::string(text_bytes.begin(), text_bytes.end()));
    std::vector<ProbeStream> streams;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        ProbeStream stream;
        for (std::string field; fields >> field;) {
            // Splits at the first '=' only, so a value may contain more of them. A key repeated on
            // one line keeps its last value.
            const auto equals = field.find('=');
            stream[field.substr(0, equals)] = field.substr(equals + 1);
        }
        streams.push_back(stream);
    }
    return streams;
}

// Both a missing key and a value that doesn't start with a number throw, which fails the test
// rather than comparing against a made-up 0.
std::uint32_t number(const ProbeStream& stream, const std::string& key) {
    return static_cast<std::uint32_t>(std::stoul(stream.at(key)));
}

// The sample rate and channel count a configuration carries: the AudioSpecificConfig's frequency
// index and channel configuration, or the OpusHead's input rate and channel count.
std::pair<std::uint32_t, std::uint32_t> audio_format(Mp4CodecKind kind, const Bytes& config) {
    if (kind == Mp4CodecKind::Opus) {
        // An OpusHead without a mapping table is 19 bytes long, so anything shorter can't hold all
        // the fixed fields. {0, 0} then fails the comparison with ffprobe's values.
        if (config.size() < 19) return {0, 0};
        // OpusHead numbers are little-endian, unlike those in MP4 boxes: the bytes 80 bb 00 00 are
        // 0x0000BB80, or 48000.
        const std::uint32_t rate = config[12] | config[13] << 8 | config[14] << 16 | config[15] << 24;
        return {rate, config[9]};
    }
    static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                               22050, 16000, 12000, 11025, 8000,  7350};
    if (config.size() < 2) return {0, 0};
    // The 4-bit frequency index straddles two bytes, after the 5-bit object type: three low bits
    // of the first byte, then the top bit of the second. For 11 88 that is 001 and 1, so index 3
    // and 48000 Hz. The channel configuration is the next four bits, here 0001, so one channel.
    const std::size_t index = (config[0] & 0x07) << 1 | config[1] >> 7;
    // An index past the 13 table entries gives rate 0, including 15, which announces a rate
    // written out in the configuration itself.
    return {index < std::size(kRates) ? kRates[index] : 0, (config[1] >> 3) & 0x0F};
}

// Runs real files through the reader: progressive and fragmented, plain and encrypted. Each is
// first checked to give the same description in every chunking, then read once in a single push
// and compared field by field with the recorded ffprobe output.
TEST(Mp4ReaderFixtures, TracksMatchWhatFfprobeReports) {
    const char* files[] = {"h264_aac.mp4",      "hevc_opus_faststart.mp4", "av1.mp4",
                           "vp9.mp4",           "h264_frag.mp4",           "hevc_frag.mp4",
                           "av1_opus_frag.mp4", "vp9_aac_frag.mp4",        "h264_aac_cenc.mp4",
                           "hevc_cenc_frag.mp4", "av1_opus_cenc_frag.mp4", "vp9_aac_cenc_frag.mp4"};
    for (const std::string file : files) {
        SCOPED_TRACE(file);
        const Buf bytes = fixture("mp4/" + file);
        expect_chunking_invariant([&](std::size_t chunk) { return read_in_chunks(bytes, chunk); });

        IsoBmffDemuxer reader;
        EXPECT_TRUE(reader.push_bytes(bytes).ok());
        const auto streams = probe(file);
        // This has to be an ASSERT, because the loop below indexes tracks() and protections() by
        // the number of recorded streams.
        ASSERT_EQ(reader.tracks().size(), streams.size());
        for (std::size_t i = 0; i < streams.size(); ++i) {
            SCOPED_TRACE(i);
            const Mp4Track& track = reader.tracks()[i];
            const ProbeStream& expected = streams[i];
            EXPECT_EQ(kind_name(track.codec_kind), expected.at("codec"));
            EXPECT_EQ(track.stream_id, i);
            EXPECT_EQ("1/" + std::to_string(track.time_base.den), expected.at("time_base"));
            EXPECT_EQ(track.time_base.num, 1u);

            // The public stream description must repeat the track's own configuration, time base
            // and stream number unchanged.
            const StreamInfo info = stream_info_of(track);
            EXPECT_EQ(info.codec_config, track.codec_config);
            EXPECT_EQ(info.time_base, track.time_base);
            EXPECT_EQ(info.stream_id, track.stream_id);
            if (info.is_video()) {
                EXPECT_EQ(info.width, number(expected, "width"));
                EXPECT_EQ(info.height, number(expected, "height"));
            } else {
                // Rate and channels travel in the configuration only.
                EXPECT_EQ(info.sample_rate, 0u);
                // Since these fields stay 0, the rate and channel count are decoded from the codec
                // configuration, to prove that a decoder given only those bytes would learn the
                // right format.
                EXPECT_EQ(info.channels, 0u);
                const auto [rate, channels] = audio_format(track.codec_kind, track.codec_config);
                EXPECT_EQ(rate, number(expected, "sample_rate"));
                EXPECT_EQ(channels, number(expected, "channels"));
            }
            if (track.codec_kind == Mp4CodecKind::Vp9) {
                // ffprobe gives no extradata for VP9: the vpcC's version and profile it reports.
                ASSERT_GE(track.codec_config.size(), 12u);
                // The configuration starts with the box's four version and flags bytes, so the
                // version is at 0 and the profile at 4. With the eight bytes that follow them the
                // minimum is 12.
                EXPECT_EQ(track.codec_config[0], 1);
                if (expected.at("profile") != "unknown") {
                    EXPECT_EQ("Profile_" + std::to_string(track.codec_config[4]), expected.at("profile"));
                }
            } else {
                EXPECT_EQ(hex(track.codec_config), expected.at("extradata"));
            }

            const TrackProtection& protection = reader.protections()[i];
            // The fixture's file name is what tells the test whether to expect encryption, so a
            // new encrypted fixture needs "cenc" in its name and a plain one must not have it.
            const bool encrypted = file.find("cenc") != std::string::npos;
            EXPECT_EQ(protection.protected_entry, encrypted);
            if (encrypted) {
                EXPECT_EQ(protection.scheme, fourcc("cenc"));
                ASSERT_TRUE(protection.encryption.has_value());
                EXPECT_TRUE(protection.encryption->is_protected);
                EXPECT_EQ(protection.encryption->per_sample_iv_size, 8);
                // The encrypted fixtures all have to be made with this key ID and with 8-byte
                // per-sample IVs.
                EXPECT_EQ(hex(protection.encryption->kid), "0102030405060708090a0b0c0d0e0f10");
                // Compares addresses, not contents: the lookup must return the very element that
                // protections() holds for this track.
                EXPECT_EQ(reader.protection_for_track_id(track.track_id), &protection);
            }
        }
    }
}

// A movie of the given 'trak' boxes.
Buf moov(const Buf& traks) { return box("moov", traks); }

// A complete video track with a 90000 timescale, for tests that vary only the track_ID and the
// sample entry.
Buf video_trak(std::uint32_t track_id, const Buf& entry) {
    return trak(tkhd(track_id), cat({mdhd(90000), hdlr("vide")}), stsd(entry));
}

// The stream number is the track_ID less one, so 7 becomes stream 6, while 0 stays at 0 instead of
// wrapping round. Without a usable tkhd the track_ID is 0, and without a usable timescale the time
// base is 1/1000.
TEST(Mp4Reader, TrackIdentityAndTimeBaseFollowTkhdAndMdhd) {
    const Buf entry = visual_entry("avc1", 64, 48, {});
    struct Case {
        const char* name;
        Buf trak_box;
        const char* line;
    };
    // The short tkhd has 11 bytes after its version and flags, one less than the 8 bytes of times
    // and 4 of track_ID need. They are filled with 9, so a partial read would show up as an odd
    // number. The version 1 case moves the track_ID and timescale behind 16 bytes of times.
    const Case cases[] = {
        {"track_ID 1 is stream 0", trak(tkhd(1), mdhd(90000), stsd(entry)), "stream=0 track=1 h264 1/90000"},
        {"track_ID 0 is stream 0 too", trak(tkhd(0), mdhd(90000), stsd(entry)), "stream=0 track=0 h264 1/90000"},
        {"version 1 headers", trak(tkhd(7, 1), mdhd(48000, 1), stsd(entry)), "stream=6 track=7 h264 1/48000"},
        {"no tkhd, no mdhd", box("trak", box("mdia", box("minf", box("stbl", stsd(entry))))),
         "stream=0 track=0 h264 1/1000"},
        {"an mdhd timescale of 0 keeps 1/1000", trak(tkhd(2), mdhd(0), stsd(entry)), "stream=1 track=2 h264 1/1000"},
        {"a short tkhd is ignored", trak(full_box("tkhd", 0, 0, Buf(11, 9)), mdhd(600), stsd(entry)),
         "stream=0 track=0 h264 1/600"},
        {"the last mdhd wins", trak(tkhd(3), cat({mdhd(1000), mdhd(25)}), stsd(entry)), "stream=2 track=3 h264 1/25"},
        {"a trak shorter than 8 bytes", box("trak", Buf(7, 0)), "stream=0 track=0 h264 1/1000 0x0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // rfind with position 0 matches only at the start of the text, so most cases can leave out
        // the picture size and configuration that follow.
        EXPECT_EQ(read_whole(moov(c.trak_box)).rfind(c.line, 0), 0u) << read_whole(moov(c.trak_box));
    }
}

// The 'esds' payload: ES_Descriptor (ES_ID, flags), DecoderConfigDescriptor, DecoderSpecificInfo,
// each size written as given.
Buf esds(const Buf& es_id_and_flags, const Buf& dsi_size, const Buf& config, bool four_byte_sizes = false) {
    // In the four-byte form a set high bit means that another size byte follows, and each byte
    // carries seven bits: 80 80 80 05 is 5. The last byte, and the single byte of the short form,
    // hold the whole size, so contents must stay below 128 bytes.
    const auto size = [&](std::size_t n) { return four_byte_sizes ? Buf{0x80, 0x80, 0x80, static_cast<std::uint8_t>(n)} : Buf{static_cast<std::uint8_t>(n)}; };
    // Only this innermost size comes from the caller, so a case can claim more bytes than there
    // are. The outer sizes are computed from the real contents and stay true.
    const Buf dsi = cat({Buf{0x05}, dsi_size, config});
    const Buf decoder_config = cat({hex_bytes("40 15 00 00 00 00 01 0d 88 00 01 0d 88"), dsi});
    const Buf dcd = cat({Buf{0x04}, size(decoder_config.size()), decoder_config});
    // A further descriptor after the decoder config. If a reader ran past the end of that config,
    // these three bytes would appear in the result.
    const Buf sl = hex_bytes("06 01 02");
    const Buf es_body = cat({es_id_and_flags, dcd, sl});
    return full_box("esds", 0, 0, cat({Buf{0x03}, size(es_body.size()), es_body}));
}

// The fields are big-endian and the version is 0, whereas the expected OpusHead has version 1 and
// little-endian numbers: a pre-skip of 312 goes in as 01 38 and comes out as 38 01. The gain
// 0xFFFE has two different bytes, so a missed swap shows.
Buf dops(std::uint8_t channels, std::uint8_t family, const Buf& table) {
    return box("dOps", cat({Buf{0, channels}, be(312, 2), be(48000, 4), be(0xFFFE, 2), Buf{family}, table}));
}

// The entry's type selects the codec and which child box supplies the configuration. For an
// unknown type the handler decides instead: 'soun' gives AAC and 'vide' gives H.264, both with no
// configuration and a size of 0x0.
TEST(Mp4Reader, SampleEntriesGiveCodecConfigurationAndSize) {
    const Buf avcc = box("avcC", hex_bytes("01 4d 40 0a ff e1"));
    const Buf hvcc = box("hvcC", hex_bytes("01 01 60 00"));
    const Buf asc = hex_bytes("11 88 56 e5 00");
    // This one carries a scheme as well as the original format. The two below have only frma, so
    // their tracks are protected with the scheme "none".
    const Buf sinf_hvc1 = box("sinf", cat({box("frma", text("hvc1")), full_box("schm", 0, 0, cat({text("cenc"), be(0x10000, 4)}))}));
    const Buf sinf_opus = box("sinf", box("frma", text("Opus")));
    const Buf sinf_mp4v = box("sinf", box("frma", text("mp4v")));
    struct Case {
        const char* name;
        std::string handler;
        Buf entries;
        const char* line;
    };
    // Several cases plant a trap. ES_ID 5 and the \x05 inside the URL equal the
    // DecoderSpecificInfo tag, so searching for that byte would go wrong. A claimed size of 9 with
    // 5 bytes present is cut at the end of the enclosing descriptor. A 27-byte visual entry lacks
    // the last byte of its height. Three Opus channels in family 1 need a 5-byte table, and with 4
    // the configuration is left empty.
    const Case cases[] = {
        {"avc1", "vide", visual_entry("avc1", 1920, 1080, avcc), "h264 1/90000 1920x1080 config=014d400affe1"},
        {"avc3", "vide", visual_entry("avc3", 64, 48, cat({box("pasp", Buf(8, 1)), avcc})), "h264 1/90000 64x48 config=014d400affe1"},
        {"hvc1", "vide", visual_entry("hvc1", 64, 48, hvcc), "hevc 1/90000 64x48 config=01016000"},
        {"hev1", "vide", visual_entry("hev1", 64, 48, hvcc), "hevc 1/90000 64x48 config=01016000"},
        {"av01", "vide", visual_entry("av01", 64, 48, box("av1C", hex_bytes("81 00 0c 00"))), "av1 1/90000 64x48 config=81000c00"},
        {"vp09 keeps the vpcC version and flags", "vide", visual_entry("vp09", 64, 48, full_box("vpcC", 1, 0, hex_bytes("00 0a 80 02 02 02 00 00"))),
         "vp9 1/90000 64x48 config=01000000000a8002020200 00"},
        {"a visual entry without its configuration", "vide", visual_entry("avc1", 64, 48, {}), "h264 1/90000 64x48 config= "},
        {"a visual entry too short for its size", "vide", box("hvc1", Buf(27, 0)), "hevc 1/90000 0x0 config= "},
        {"mp4a, one-byte descriptor sizes", "soun", audio_entry("mp4a", esds(hex_bytes("00 01 00"), Buf{5}, asc)), "aac 1/90000 0x0 config=118856e500"},
        {"mp4a, four-byte descriptor sizes", "soun", audio_entry("mp4a", esds(hex_bytes("00 01 00"), hex_bytes("80 80 80 05"), asc, true)),
         "aac 1/90000 0x0 config=118856e500"},
        {"mp4a whose ES_ID is 5", "soun", audio_entry("mp4a", esds(hex_bytes("00 05 00"), Buf{5}, asc)), "aac 1/90000 0x0 config=118856e500"},
        {"mp4a with a URL before the decoder config", "soun", audio_entry("mp4a", esds(cat({hex_bytes("00 01 40 03"), text("a\x05z")}), Buf{5}, asc)),
         "aac 1/90000 0x0 config=118856e500"},
        {"mp4a with an empty DecoderSpecificInfo", "soun", audio_entry("mp4a", esds(hex_bytes("00 01 00"), Buf{0}, {})), "aac 1/90000 0x0 config= "},
        {"mp4a with a DecoderSpecificInfo cut at the end", "soun", audio_entry("mp4a", esds(hex_bytes("00 01 00"), Buf{9}, asc)),
         "aac 1/90000 0x0 config=118856e500"},
        {"Opus, mapping family 0", "soun", audio_entry("Opus", dops(2, 0, {})), "opus 1/90000 0x0 config=4f7075734865616401023801 80bb0000feff00"},
        {"Opus, mapping family 1", "soun", audio_entry("Opus", dops(3, 1, hex_bytes("02 01 00 02 01"))),
         "opus 1/90000 0x0 config=4f7075734865616401033801 80bb0000feff010201000201"},
        {"Opus, mapping table cut short", "soun", audio_entry("Opus", dops(3, 1, hex_bytes("02 01 00 02"))), "opus 1/90000 0x0 config= "},
        {"an unknown audio entry is AAC without configuration", "soun", audio_entry("ac-3", box("dac3", Buf(3, 1))), "aac 1/90000 0x0 config= "},
        {"an unknown video entry is H.264 without configuration", "vide", visual_entry("mp4v", 64, 48, {}), "h264 1/90000 0x0 config= "},
        {"only the first entry counts", "vide", cat({visual_entry("hvc1", 32, 16, hvcc), visual_entry("avc1", 64, 48, avcc)}),
         "hevc 1/90000 32x16 config=01016000"},
        {"encv read as the format frma names", "vide", visual_entry("encv", 64, 48, cat({hvcc, sinf_hvc1})),
         "hevc 1/90000 64x48 config=01016000 protected scheme=cenc"},
        {"encv without frma read as avc1", "vide", visual_entry("encv", 64, 48, avcc), "h264 1/90000 64x48 config=014d400affe1 protected scheme=none"},
        {"encv of an unknown format", "vide", visual_entry("encv", 64, 48, cat({avcc, sinf_mp4v})), "h264 1/90000 0x0 config= protected scheme=none"},
        {"enca read as the format frma names", "soun", audio_entry("enca", cat({dops(1, 0, {}), sinf_opus})),
         "opus 1/90000 0x0 config=4f7075734865616401013801 80bb0000feff00 protected scheme=none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stsd claims two entries in every case, though most supply one, so the count must not
        // make the reader fail or look past the first.
        const Buf file = moov(trak(tkhd(1), cat({mdhd(90000), hdlr(c.handler)}), stsd(c.entries, 2)));
        std::string expected = std::string("stream=0 track=1 ") + c.line;
        // Spaces are dropped from both sides, which lets the table group hex digits for reading. A
        // trailing space there has no effect on the match.
        std::erase(expected, ' ');
        std::string got = read_whole(file);
        std::erase(got, ' ');
        EXPECT_EQ(got, expected + "\n");
    }
}

TEST(Mp4Reader, ProtectionComesFromSchmAndTheNestedTenc) {
    const Buf kid = hex_bytes("a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
    const auto tenc = [&](std::uint8_t iv_size, const Buf& constant) {
        // After the version and flags come two bytes of 0, the protected flag, the per-sample IV
        // size and the 16-byte key ID. A constant IV follows with its own length byte in front,
        // and is used when the per-sample size is 0.
        return full_box("tenc", 0, 0, cat({Buf{0, 0, 1, iv_size}, kid, constant}));
    };
    const auto sinf = [&](const char* scheme, const Buf& tenc_box) {
        return box("sinf", cat({box("frma", text("avc1")), full_box("schm", 0, 0, cat({text(scheme), be(0x10000, 4)})),
                                box("schi", tenc_box)}));
    };
    struct Case {
        const char* name;
        Buf children;
        const char* protection;
    };
    // A tenc with a 12-byte constant IV is rejected, yet the scheme from schm is kept. With no
    // sinf the track still counts as protected, because the entry type is encv. In the expected
    // text an empty last field means no constant IV.
    const Case cases[] = {
        {"per-sample IVs", sinf("cenc", tenc(8, {})), "protectedscheme=cenctenc=1/8/a1a2a3a4a5a6a7a8a9aaabacadaeafb0/"},
        {"constant IV", sinf("cenc", tenc(0, cat({Buf{8}, hex_bytes("0102030405060708")}))),
         "protectedscheme=cenctenc=1/0/a1a2a3a4a5a6a7a8a9aaabacadaeafb0/0102030405060708"},
        {"another scheme is recorded", sinf("cbcs", tenc(16, {})), "protectedscheme=cbcstenc=1/16/a1a2a3a4a5a6a7a8a9aaabacadaeafb0/"},
        {"an unusable tenc gives no encryption", sinf("cenc", tenc(0, cat({Buf{12}, Buf(12, 1)}))), "protectedscheme=cenc"},
        {"no sinf at all", {}, "protectedscheme=none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Buf entry = visual_entry("encv", 64, 48, cat({box("avcC", Buf{1}), c.children}));
        std::string got = read_whole(moov(video_trak(1, entry)));
        std::erase(got, ' ');
        EXPECT_EQ(got, std::string("stream=0track=1h2641/9000064x48config=01") + c.protection + "\n");
    }
}

// The tracks stand in the order 2, 1, so a lookup that used the track_ID as a position would
// return the wrong one. An unencrypted track still has a record, marked as not protected, and only
// an unknown track_ID gives null.
TEST(Mp4Reader, FindsProtectionByTrackIdNotByPosition) {
    // There is no schm here: the encryption parameters are taken from the tenc even when no scheme
    // is named.
    const Buf sinf = box("sinf", cat({box("frma", text("avc1")), box("schi", full_box("tenc", 0, 0, cat({Buf{0, 0, 1, 8}, Buf(16, 7)})))}));
    const Buf file = moov(cat({video_trak(2, visual_entry("encv", 64, 48, sinf)), video_trak(1, visual_entry("avc1", 64, 48, {}))}));
    IsoBmffDemuxer reader;
    EXPECT_TRUE(reader.push_bytes(file).ok());
    ASSERT_EQ(reader.tracks().size(), 2u);
    ASSERT_NE(reader.protection_for_track_id(2), nullptr);
    EXPECT_TRUE(reader.protection_for_track_id(2)->encryption.has_value());
    ASSERT_NE(reader.protection_for_track_id(1), nullptr);
    EXPECT_FALSE(reader.protection_for_track_id(1)->protected_entry);
    EXPECT_EQ(reader.protection_for_track_id(3), nullptr);
}

// Once a movie has given tracks, later ones are ignored, so track and stream numbers already
// handed out stay valid. A movie without a trak doesn't count as the first. The second movie
// differs in track_ID, codec and size, so any leak from it would change the line.
TEST(Mp4Reader, ReadsOnlyTheFirstMovieThatHasTracks) {
    const Buf first = moov(video_trak(1, visual_entry("avc1", 64, 48, {})));
    const Buf second = moov(video_trak(5, visual_entry("hvc1", 32, 32, {})));
    const Buf empty = moov(box("mvhd", Buf(100, 0)));
    const std::string first_line = "stream=0 track=1 h264 1/90000 64x48 config=\n";
    struct Case {
        const char* name;
        Buf file;
        std::string tracks;
    };
    const Case cases[] = {
        {"a second moov changes nothing", cat({first, second}), first_line},
        {"a moov without trak leaves the next one to be read", cat({empty, first}), first_line},
        {"moov last, after the media data", cat({box("ftyp", text("isom")), box("mdat", Buf(5000, 1)), first}), first_line},
        {"a moov with a 64-bit size", large_box("moov", video_trak(1, visual_entry("avc1", 64, 48, {}))), first_line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expect_chunking_invariant([&](std::size_t chunk) { return read_in_chunks(c.file, chunk); }), c.tracks);
    }
}

// A movie box is parsed only when complete: one byte short gives no tracks, and an empty push
// changes nothing.
TEST(Mp4Reader, WaitsForTheLastByteOfTheMovie) {
    const Buf file = moov(video_trak(1, visual_entry("avc1", 64, 48, {})));
    IsoBmffDemuxer reader;
    EXPECT_TRUE(reader.push_bytes(std::span(file).first(file.size() - 1)).ok());
    EXPECT_TRUE(reader.tracks().empty());
    EXPECT_TRUE(reader.push_bytes({}).ok());
    EXPECT_TRUE(reader.tracks().empty());
    EXPECT_TRUE(reader.push_bytes(std::span(file).last(1)).ok());
    EXPECT_EQ(reader.tracks().size(), 1u);
    EXPECT_FALSE(reader.stopped());
    const auto polled = reader.poll_packet();
    ASSERT_TRUE(polled.ok());
    // A successful poll holding an empty optional means that there is no packet to hand out, which
    // is not an error.
    EXPECT_FALSE(polled.value());
}

// After such a box the start of the next one can't be found, so the reader stays stopped. Pushes
// still return ok, but a valid movie that follows yields no tracks.
TEST(Mp4Reader, StopsForGoodAtATopLevelBoxItCanNeverConsume) {
    const Buf movie = moov(video_trak(1, visual_entry("avc1", 64, 48, {})));
    struct Case {
        const char* name;
        Buf before;
        IsoBmffReadError error;
    };
    // The lower limits are the header lengths: 8 bytes normally, so 7 is refused, and 16 with a
    // 64-bit size, so 8 is refused. The oversized box is refused from its header alone, with none
    // of its payload present.
    const Case cases[] = {
        {"size field 0", cat({be(0, 4), text("mdat"), Buf(16, 0)}), IsoBmffReadError::Malformed},
        {"size below the header", cat({be(7, 4), text("free"), Buf(16, 0)}), IsoBmffReadError::Malformed},
        {"64-bit size below its header", cat({be(1, 4), text("free"), be(8, 8)}), IsoBmffReadError::Malformed},
        {"larger than the reader holds", cat({be(1, 4), text("mdat"), be(kMaxHeldInput + 1, 8)}),
         IsoBmffReadError::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsoBmffDemuxer reader;
        EXPECT_TRUE(reader.push_bytes(cat({box("ftyp", text("isom")), c.before})).ok());
        EXPECT_TRUE(reader.stopped());
        EXPECT_TRUE(reader.push_bytes(movie).ok());
        EXPECT_TRUE(reader.tracks().empty());
        const auto polled = reader.poll_packet();
        ASSERT_FALSE(polled.ok());
        EXPECT_EQ(polled.error(), c.error);
        // The error is handed out once. Later polls succeed again, which is why drain checks
        // stopped() after a failed poll to know when to end.
        EXPECT_TRUE(reader.poll_packet().ok());
    }
}

// Even an empty trak makes a track with default values, so these boxes are the cheapest way to
// reach the limit. Those beyond kMaxTracks are dropped while the push still succeeds and the
// earlier tracks are kept.
TEST(Mp4Reader, BoundsTheTracksOfOneMovie) {
    Buf traks;
    for (std::size_t i = 0; i < kMaxTracks + 3; ++i) {
        const Buf one = box("trak", {});
        traks.insert(traks.end(), one.begin(), one.end());
    }
    IsoBmffDemuxer reader;
    EXPECT_TRUE(reader.push_bytes(moov(traks)).ok());
    EXPECT_EQ(reader.tracks().size(), kMaxTracks);
}

// Setting a key while one is held and clearing when none is held are both allowed, so callers
// needn't check has_decryption_key first.
TEST(Mp4Reader, KeepsOneKeyThatCanBeReplacedAndCleared) {
    IsoBmffDemuxer reader;
    EXPECT_FALSE(reader.has_decryption_key());
    const std::array<std::uint8_t, 16> key{1};
    reader.set_decryption_key(key);
    reader.set_decryption_key(key);
    EXPECT_TRUE(reader.has_decryption_key());
    reader.clear_decryption_key();
    reader.clear_decryption_key();
    EXPECT_FALSE(reader.has_decryption_key());
}

}  // namespace
}  // namespace tavrinel::container::isobmff
