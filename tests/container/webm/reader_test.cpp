// The WebM reader: the EBML primitives, block lacing, the element walk (tracks, clusters of known
// and unknown size, BlockGroups, cues and seeks), the stream descriptions, where it stops and what
// it keeps, and our own writer's output read back. Every stream goes through the chunked-input
// helper.

#include "container/webm/webm_demuxer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "container/webm/block_lacing.hpp"
#include "container/webm/ebml_reader.hpp"
#include "container/webm/ebml_writer.hpp"
#include "container/webm/webm_muxer.hpp"
#include "container/webm/webm_stream_info.hpp"
#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "support/chunked_push.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::container::webm {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using tavrinel::testing::expect_chunking_invariant;
using tavrinel::testing::hex_bytes;
using tavrinel::testing::push_in_chunks;

// --- Building streams ---

constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
// The IDs are written with their length marker bits kept, so the value also tells its width: 0xAE
// takes one byte, 0x4DBB two and 0x1654AE6B four.
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kVideo = 0xE0;
constexpr std::uint32_t kAudio = 0xE1;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kBlockGroup = 0xA0;
constexpr std::uint32_t kCues = 0x1C53BB6B;
constexpr std::uint32_t kCuePoint = 0xBB;
constexpr std::uint32_t kCueTrackPositions = 0xB7;
constexpr std::uint32_t kSeek = 0x4DBB;

// Joins byte strings in order. Since an element's body is plain bytes, nested cat() and element()
// calls are enough to lay out a whole stream.
Bytes8 cat(std::initializer_list<Bytes8> parts) {
    Bytes8 out;
    for (const Bytes8& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// An element with a known size. Masters and leaves are built alike, because a master's body is
// just its children already encoded.
Bytes8 element(std::uint32_t id, const Bytes8& body) {
    Bytes8 out;
    write_bytes_element(out, id, body);
    return out;
}

// Writes a header alone. Whatever is appended after it counts as its content until the reader's
// own rules close it.
Bytes8 unknown_size(std::uint32_t id) {
    Bytes8 out;
    write_element_id(out, id);
    write_unknown_size(out, 8);
    return out;
}

Bytes8 uint_element(std::uint32_t id, std::uint64_t value) {
    Bytes8 out;
    write_uint_element(out, id, value);
    return out;
}

Bytes8 text_element(std::uint32_t id, std::string_view text) {
    Bytes8 out;
    write_string_element(out, id, text);
    return out;
}

// The fill byte tells payloads apart, so a mixed-up frame fails the comparison even when the sizes
// match.
Bytes8 frame(std::size_t size, std::uint8_t fill) { return Bytes8(size, fill); }

// A block body: track number, relative timecode, flags, then the lace head and frames as given.
Bytes8 block_body(std::uint64_t track, std::int16_t relative, std::uint8_t flags, const Bytes8& rest) {
    // The track number is coded like an element size, so track 1 becomes 81. The relative time
    // follows as two big-endian bytes in two's complement: -1 becomes FF FF.
    Bytes8 out;
    write_ebml_size(out, track);
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(relative) >> 8));
    out.push_back(static_cast<std::uint8_t>(relative));
    out.push_back(flags);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Flag 0x80 marks a keyframe. The lacing bits stay 0, so the data is one frame, and empty data is
// one empty frame.
Bytes8 simple_block(std::uint64_t track, std::int16_t relative, bool key, const Bytes8& data) {
    return element(0xA3, block_body(track, relative, key ? 0x80 : 0x00, data));
}

// The timecode comes before the blocks because the reader adds it to a block's relative time when
// it reads the block; a later one would not reach them.
Bytes8 cluster(std::uint64_t timecode, const Bytes8& blocks) {
    return element(kCluster, cat({uint_element(0xE7, timecode), blocks}));
}

// Leaves out the TrackType on purpose. The CodecID alone is enough for the reader to describe such
// a track as a stream.
Bytes8 track_entry(std::uint64_t number, std::string_view codec_id) {
    return element(kTrackEntry, cat({uint_element(0xD7, number), text_element(0x86, codec_id)}));
}

// The EBML header and a Segment of unknown size.
const Bytes8 kStart = cat({element(kEbmlHeader, text_element(0x4282, "webm")), unknown_size(kSegment)});
// kStart and Tracks describing track 1 (VP9) and 2 and 3 (Opus).
const Bytes8 kHead =
    cat({kStart, element(kTracks, cat({track_entry(1, "V_VP9"), track_entry(2, "A_OPUS"), track_entry(3, "A_OPUS")}))});

// --- Reading them ---

MediaPacket packet(std::uint32_t stream, std::int64_t time, bool keyframe, const Bytes8& payload,
                   std::int64_t duration = 0) {
    // The reader gives one time per frame, so pts and dts are the same in expected packets.
    // Duration 0 stands for a block that carries none.
    MediaPacket p;
    p.payload = Bytes::copy_of(payload);
    p.pts = time;
    p.dts = time;
    p.duration = duration;
    p.stream_id = stream;
    p.keyframe = keyframe;
    return p;
}

// An absent CodecPrivate (nullopt) and an empty one are different values, and the comparison tells
// them apart.
WebMTrack track(std::uint64_t number, std::uint8_t type, std::string codec_id, std::optional<Bytes8> codec_private,
                std::uint32_t width, std::uint32_t height, double sampling_frequency, std::uint32_t channels) {
    WebMTrack t;
    t.track_number = number;
    t.track_type = type;
    t.codec_id = std::move(codec_id);
    if (codec_private) t.codec_private = Bytes::copy_of(*codec_private);
    t.pixel_width = width;
    t.pixel_height = height;
    t.sampling_frequency = sampling_frequency;
    t.channels = channels;
    return t;
}

// Everything a reader exposes, copied out so that it outlives the reader. The equality compares
// whole runs with each other, which is how different chunkings are held to the same result.
struct Outcome {
    std::vector<MediaPacket> packets;
    std::vector<WebMTrack> tracks;
    std::vector<StreamInfo> streams;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cues;   // time, cluster position
    std::vector<std::pair<std::uint32_t, std::uint64_t>> seeks;  // ID, position
    std::uint64_t timecode_scale = 0;
    bool stopped = false;
    bool operator==(const Outcome&) const = default;
};

// Polls until the reader has nothing queued. A poll result has two layers: an error, which fails
// the test, and an optional that is empty when no packet is ready yet.
void drain(WebMDemuxer& reader, std::vector<MediaPacket>& out) {
    for (;;) {
        auto polled = reader.poll_packet();
        ASSERT_TRUE(polled.ok());
        if (!*polled) return;
        out.push_back(std::move(**polled));
    }
}

// Does not poll, so the caller must have drained the reader first. Packets are passed in because
// they were taken out between pushes.
Outcome collect(const WebMDemuxer& reader, std::vector<MediaPacket> packets) {
    Outcome out;
    out.packets = std::move(packets);
    out.tracks.assign(reader.tracks().begin(), reader.tracks().end());
    out.streams = reader.streams();
    for (const WebMCuePoint& c : reader.cue_points()) out.cues.emplace_back(c.cue_time, c.cluster_position);
    for (const WebMSeekEntry& s : reader.seek_entries()) out.seeks.emplace_back(s.seek_id, s.seek_position);
    out.timecode_scale = reader.timecode_scale();
    out.stopped = reader.stopped();
    return out;
}

// The stream pushed in every chunking (packets polled between pushes); all must agree.
Outcome read(const Bytes8& stream) {
    // The lambda runs with different chunk sizes and a fresh reader each time. Polling after each
    // piece lets small chunks hand packets out early, and the joined list must still equal the one
    // from a single push.
    return expect_chunking_invariant([&](std::size_t chunk) {
        WebMDemuxer reader;
        std::vector<MediaPacket> packets;
        push_in_chunks(stream, chunk, [&](auto piece) {
            EXPECT_TRUE(reader.push_bytes(piece).ok());
            drain(reader, packets);
        });
        return collect(reader, std::move(packets));
    });
}

// --- EBML primitives ---

TEST(EbmlReader, ReadsVintsAndElementIds) {
    // A Vint here is value, unknown flag and length. The position of the first set bit gives the
    // length: 40 7F has it in the second place, so it is two bytes holding 127. A value whose bits
    // are all set means unknown, which is why 127 cannot be written as FF. 20 announces three
    // bytes, so two are too few.
    struct Case {
        const char* name;
        const char* bytes;
        std::optional<Vint> vint;
        std::optional<EbmlError> vint_error;
    };
    const Case vints[] = {
        {"one byte", "81", Vint{1, false, 1}, std::nullopt},
        {"zero", "80", Vint{0, false, 1}, std::nullopt},
        {"unknown in one byte", "FF", Vint{127, true, 1}, std::nullopt},
        {"127 needs two bytes", "40 7F", Vint{127, false, 2}, std::nullopt},
        {"unknown in eight bytes", "01 FF FF FF FF FF FF FF", Vint{(std::uint64_t{1} << 56) - 1, true, 8},
         std::nullopt},
        {"only the announced bytes are read", "82 FF", Vint{2, false, 1}, std::nullopt},
        {"no bytes", "", std::nullopt, EbmlError::truncated_vint()},
        {"fewer than announced", "20 00", std::nullopt, EbmlError::truncated_vint()},
        {"no marker", "00 81", std::nullopt, EbmlError::reserved_vint_marker()},
    };
    for (const Case& c : vints) {
        SCOPED_TRACE(c.name);
        const auto result = read_vint(hex_bytes(c.bytes));
        ASSERT_EQ(result.ok(), c.vint.has_value());
        if (c.vint) {
            EXPECT_EQ(*result, *c.vint);
        } else {
            EXPECT_EQ(result.error(), *c.vint_error);
        }
    }

    // Unlike sizes, IDs keep their marker bits: A3 stays 0xA3 rather than becoming 0x23.
    EXPECT_EQ(*read_element_id(hex_bytes("A3 85")), (ElementId{0xA3, 1}));
    EXPECT_EQ(*read_element_id(hex_bytes("1A 45 DF A3")), (ElementId{0x1A45DFA3, 4}));
    EXPECT_EQ(read_element_id(hex_bytes("1A 45 DF")).error(), EbmlError::truncated_vint());
    EXPECT_EQ(read_element_id({}).error(), EbmlError::truncated_vint());
    EXPECT_EQ(read_element_id(hex_bytes("00")).error(), EbmlError::reserved_vint_marker());
    // Four or more leading zero bits announce an ID of five bytes or more: 08 and 0F announce
    // five, 01 eight. The first byte settles it, so the error is not the truncated one, which
    // would make a reader wait for more input.
    for (const char* first : {"01", "08", "0F"}) {
        EXPECT_EQ(read_element_id(hex_bytes(first)).error(), EbmlError::unsupported_id_length()) << first;
    }
}

TEST(EbmlReader, ErrorTexts) {
    EXPECT_EQ(EbmlError::truncated_vint().message(), "truncated EBML VINT or element header (need more bytes)");
    EXPECT_EQ(EbmlError::reserved_vint_marker().message(),
              "EBML VINT length marker not found within 8 bytes (reserved encoding)");
    EXPECT_EQ(EbmlError::unsupported_id_length().message(),
              "EBML/WebM feature not supported by this demuxer: element ID longer than 4 bytes");
}

// --- Lacing ---

std::vector<std::size_t> sizes_of(const ParsedBlock& block) {
    // Reduces the frames to their lengths, which can be listed in a case table. The bytes
    // themselves are checked separately by joining the frames.
    std::vector<std::size_t> out;
    for (const Bytes& f : block.frames) out.push_back(f.size());
    return out;
}

// The two lacing bits of the flags choose the form: 0x02 Xiph, 0x04 fixed, 0x06 EBML, with 0x80
// added for a keyframe. The count byte holds the number of frames less one, and the last frame's
// size is never written but is what remains.
TEST(BlockLacing, SplitsEveryLacing) {
    struct Case {
        const char* name;
        std::uint8_t flags;
        Bytes8 lace_head;  // from the lace count on
        std::size_t frame_bytes;
        std::vector<std::size_t> sizes;
    };
    // In the EBML case E4 is 100 and B5 is 53 less the bias 63, so -10: the sizes are 100, 90 and
    // 285 - 190 = 95. In the Xiph case FF 2D is 255 + 45 = 300, then 5, and 400 - 305 = 95 remain.
    const Case cases[] = {
        {"no lacing", 0x80, {}, 50, {50}},
        {"no lacing, no frame bytes", 0x00, {}, 0, {0}},
        {"EBML: 100, then -10, the last the rest", 0x86, hex_bytes("02 E4 B5"), 285, {100, 90, 95}},
        {"EBML: the last frame may be empty", 0x06, hex_bytes("01 E4"), 100, {100, 0}},
        {"Xiph: 255 continues a size", 0x82, hex_bytes("02 FF 2D 05"), 400, {300, 5, 95}},
        {"fixed: 300 bytes in 3", 0x84, hex_bytes("02"), 300, {100, 100, 100}},
        {"lace count 0: one frame", 0x82, hex_bytes("00"), 40, {40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame bytes count upwards modulo 256, so a boundary that is off by one shows when
        // the frames are joined again.
        Bytes8 rest = c.lace_head;
        for (std::size_t i = 0; i < c.frame_bytes; ++i) rest.push_back(static_cast<std::uint8_t>(i));
        // The relative time -1 on a Cluster timecode of 1000 gives the 999 checked below, which
        // also proves that the two time bytes are read as signed.
        const auto block = parse_block_lacing(block_body(3, -1, c.flags, rest), 1000);
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(block->track_number, 3u);
        EXPECT_EQ(block->timecode, 999);
        EXPECT_EQ(block->flags, c.flags);
        EXPECT_EQ(sizes_of(*block), c.sizes);
        // Back to back: the frames joined are the frame bytes.
        Bytes8 joined;
        for (const Bytes& f : block->frames) joined.insert(joined.end(), f.span().begin(), f.span().end());
        EXPECT_EQ(joined, Bytes8(rest.begin() + static_cast<std::ptrdiff_t>(c.lace_head.size()), rest.end()));
    }
}

TEST(BlockLacing, RefusesBlocksThatCannotBeSplit) {
    struct Case {
        const char* name;
        Bytes8 data;
    };
    // The sizes are picked to fail narrowly: 301 leaves 1 over when divided by 3, C8 asks for 200
    // of 10 bytes, and E4 asks for 100 of 99. For the size below 0, 82 is 2 and 80 is a difference
    // of -63, giving -61. A lone 40 announces a second byte that is not there.
    const Case cases[] = {
        {"empty", {}},
        {"track number without marker", hex_bytes("00 81 00 00 80")},
        {"track number cut", hex_bytes("40")},
        {"no flags byte", hex_bytes("81 00 00")},
        {"laced without a lace count", hex_bytes("81 00 00 86")},
        {"fixed: 301 bytes do not divide into 3", block_body(1, 0, 0x84, cat({hex_bytes("02"), frame(301, 1)}))},
        {"Xiph: sizes run out of data", block_body(1, 0, 0x82, hex_bytes("02 FF FF"))},
        {"Xiph: a frame past the end", block_body(1, 0, 0x82, cat({hex_bytes("01 C8"), frame(10, 1)}))},
        {"EBML: first size past the end", block_body(1, 0, 0x86, cat({hex_bytes("01 E4"), frame(99, 1)}))},
        {"EBML: a size below 0", block_body(1, 0, 0x86, cat({hex_bytes("02 82 80"), frame(10, 1)}))},
        {"EBML: a difference without marker", block_body(1, 0, 0x86, cat({hex_bytes("02 82 00"), frame(10, 1)}))},
        {"EBML: sizes cut", block_body(1, 0, 0x86, hex_bytes("02 82 40"))},
    };
    // A refused block gives no value at all rather than the frames found before the error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse_block_lacing(c.data, 0).has_value());
    }
}

TEST(BlockLacing, TimecodesSaturate) {
    // A plain sum would overflow a signed 64-bit integer in the first two checks, which is
    // undefined. The third lies below the 16-bit range and must come out exact, so the clamp
    // applies to the 64-bit result alone.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(block_timecode(kMax - 2, 5), kMax);
    EXPECT_EQ(block_timecode(kMin + 2, -5), kMin);
    EXPECT_EQ(block_timecode(-1, -32768), -32769);
}

// The description rules on their own, without a reader.
TEST(WebMStreamInfo, DescriptionRules) {
    // The TimecodeScale is in nanoseconds per unit, so it becomes the numerator over
    // 1,000,000,000. A scale of 0 would make every time 0 and is read as 1.
    const TimeBase time_base = webm_time_base(1'000'000);
    EXPECT_EQ(time_base, (TimeBase{1'000'000, 1'000'000'000}));
    EXPECT_EQ(webm_time_base(0), (TimeBase{1, 1'000'000'000}));
    // Stream ids have 32 bits and track numbers may have more. Larger numbers stop at the highest
    // id instead of wrapping, which for 2^40 would give 0.
    EXPECT_EQ(webm_stream_id(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(webm_stream_id(std::uint64_t{1} << 40), 0xFFFFFFFFu);

    struct Rate {
        double frequency;
        std::uint32_t expected;
    };
    // Fractions are cut off, not rounded. Negative and non-finite rates give 0, so positive
    // infinity does not take the upper limit, while finite rates above the 32-bit range do. The
    // checks must come before the conversion, since converting a double that does not fit is
    // undefined.
    const Rate rates[] = {{44100.9, 44100},
                          {0.5, 0},
                          {-8000.0, 0},
                          {std::nan(""), 0},
                          {std::numeric_limits<double>::infinity(), 0},
                          {-std::numeric_limits<double>::infinity(), 0},
                          {4294967295.5, 4294967295u},
                          {1e12, 4294967295u}};
    WebMTrack audio;
    audio.track_type = kTrackTypeAudio;
    // An AAC CodecID may carry profile suffixes after A_AAC and still names the codec.
    audio.codec_id = "A_AAC/MPEG2/LC/SBR";
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.frequency);
        audio.sampling_frequency = r.frequency;
        const auto info = webm_stream_info(audio, time_base);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->sample_rate, r.expected);
    }
    // The channel count is limited to 65535. Kept in 16 bits without the limit, 65536 would come
    // out as 0.
    for (const auto& [channels, expected] : {std::pair{65535u, 65535}, std::pair{65536u, 65535},
                                            std::pair{0u, 0}, std::pair{6u, 6}}) {
        audio.channels = channels;
        EXPECT_EQ(webm_stream_info(audio, time_base)->channels, expected);
    }

    // The CodecPrivate is the configuration of audio tracks too; none gives an empty one.
    const Bytes config = Bytes::copy_of(Bytes8{0x12, 0x10});
    audio.codec_private = config;
    EXPECT_EQ(webm_stream_info(audio, time_base)->codec_config, config);
    audio.codec_private.reset();
    EXPECT_TRUE(webm_stream_info(audio, time_base)->codec_config.empty());

    WebMTrack video;
    video.track_type = kTrackTypeVideo;
    video.codec_id = "V_AV1";
    video.pixel_width = 1920;
    video.pixel_height = 1080;
    // Set on a video track to show that audio fields do not leak into its description: the channel
    // count below must be 0.
    video.channels = 2;
    const auto described_video = webm_stream_info(video, time_base);
    ASSERT_TRUE(described_video.has_value());
    EXPECT_TRUE(described_video->is_video());
    EXPECT_EQ(described_video->width, 1920u);
    EXPECT_EQ(described_video->channels, 0);
    EXPECT_EQ(described_video->sample_rate, 0u);

    // Near misses of known CodecIDs: one cut short, one with a character too many, one in lower
    // case, an empty one, and a codec the WebM reader does not describe. Matching is exact in case
    // and does not accept a mere prefix such as A_AA.
    for (const char* id : {"V_MPEG4/ISO/AVC", "A_AA", "", "V_VP90", "a_opus"}) {
        SCOPED_TRACE(id);
        video.codec_id = id;
        EXPECT_FALSE(webm_stream_info(video, time_base).has_value());
    }
}

// --- The element walk ---

TEST(WebMDemuxer, ReadsTrackEntriesWithTheirDefaults) {
    // A big-endian 32-bit float: 1.46484375 times 2^15 is 48000.
    const Bytes8 float32_48000 = hex_bytes("47 3B 80 00");
    // Eight entries go in and four survive. An unusable field does not stop the walk; it counts as
    // absent, and the entry is dropped when the field was its number or its CodecID.
    const Bytes8 tracks = element(kTracks, cat({
        // Video, every field.
        element(kTrackEntry, cat({uint_element(0xD7, 1), uint_element(0x83, 1), text_element(0x86, "V_VP9"),
                                  element(kVideo, cat({uint_element(0xB0, 640), uint_element(0xBA, 360)}))})),
        // Audio with a 4-byte SamplingFrequency and a CodecPrivate, a later one replacing it.
        element(kTrackEntry, cat({uint_element(0xD7, 2), uint_element(0x83, 2), text_element(0x86, "A_OPUS"),
                                  element(0x63A2, hex_bytes("01 02")), element(0x63A2, hex_bytes("4F 70")),
                                  element(kAudio, cat({element(0xB5, float32_48000), uint_element(0x9F, 2)}))})),
        // Nothing but the number and CodecID: TrackType 0, the audio defaults; an empty
        // CodecPrivate is present; a 2-byte frequency and fields outside Video/Audio are ignored.
        element(kTrackEntry, cat({uint_element(0xD7, 3), text_element(0x86, ""), element(0x63A2, {}),
                                  uint_element(0xB0, 99), uint_element(0x9F, 9),
                                  element(kAudio, element(0xB5, hex_bytes("45 FA")))})),
        // TrackType keeps its lowest byte.
        element(kTrackEntry, cat({uint_element(0xD7, 4), uint_element(0x83, 0x0102), text_element(0x86, "A_AAC")})),
        // Dropped: no CodecID; a CodecID that is not UTF-8; a TrackNumber of 9 bytes.
        element(kTrackEntry, uint_element(0xD7, 5)),
        element(kTrackEntry, cat({uint_element(0xD7, 6), element(0x86, hex_bytes("41 C3 28"))})),
        element(kTrackEntry, cat({element(0xD7, hex_bytes("00 00 00 00 00 00 00 00 07")), text_element(0x86, "X")})),
        // A valid CodecID replaced by one that is not UTF-8 is absent.
        element(kTrackEntry, cat({uint_element(0xD7, 8), text_element(0x86, "V_AV1"), element(0x86, hex_bytes("ED A0 80"))})),
    }));
    // The Info with scale 0 comes before the Tracks, so the descriptions below are timed in single
    // nanoseconds.
    const Outcome out = read(cat({kStart, element(kInfo, uint_element(0x2AD7B1, 0)), tracks}));
    // Entries left without audio fields show the defaults of 8000 Hz and one channel, the video
    // track included. Track 3 keeps the default rate because its 2-byte float is not a valid
    // length.
    const std::vector<WebMTrack> expected = {
        track(1, 1, "V_VP9", std::nullopt, 640, 360, 8000.0, 1),
        track(2, 2, "A_OPUS", hex_bytes("4F 70"), 0, 0, 48000.0, 2),
        track(3, 0, "", Bytes8{}, 0, 0, 8000.0, 1),
        track(4, 2, "A_AAC", std::nullopt, 0, 0, 8000.0, 1),
    };
    EXPECT_EQ(out.tracks, expected);
    EXPECT_EQ(out.timecode_scale, 1u);  // 0 reads as 1
    EXPECT_FALSE(out.stopped);

    // The streams: the tracks whose CodecID names a codec, timed in TimecodeScale units.
    const TimeBase time_base{1, 1'000'000'000};
    // Track 3 has an empty CodecID and is no stream, so from there on the two lists no longer
    // share indices: the third stream is the fourth track.
    ASSERT_EQ(out.streams.size(), 3u);
    EXPECT_EQ(out.streams[0], *webm_stream_info(expected[0], time_base));
    EXPECT_EQ(out.streams[1], *webm_stream_info(expected[1], time_base));
    EXPECT_EQ(out.streams[2], *webm_stream_info(expected[3], time_base));
    EXPECT_EQ(out.streams[1].codec_config, Bytes::copy_of(hex_bytes("4F 70")));
}

TEST(WebMDemuxer, StreamTimeBasesFollowTheTimecodeScale) {
    // 1 ms until the Info says otherwise, then every description follows it.
    WebMDemuxer reader;
    // This test uses one reader and two pushes because it looks at the state in between. The
    // Segment's unknown size keeps it open, so the Info can follow in a later push.
    const Bytes8 tracks = element(kTracks, track_entry(1, "V_VP9"));
    ASSERT_TRUE(reader.push_bytes(cat({kStart, tracks})).ok());
    ASSERT_EQ(reader.streams().size(), 1u);
    EXPECT_EQ(reader.streams()[0].time_base, (TimeBase{1'000'000, 1'000'000'000}));
    ASSERT_TRUE(reader.push_bytes(element(kInfo, uint_element(0x2AD7B1, 500'000))).ok());
    // The Tracks were read before this scale was known, so a description fixed at that moment
    // would still show 1 ms.
    EXPECT_EQ(reader.streams()[0].time_base, (TimeBase{500'000, 1'000'000'000}));
}

TEST(WebMDemuxer, QueuesSimpleBlocksWithClusterTimecodes) {
    // Packet times are Cluster timecode plus relative time, so 1000 - 1 = 999 and 1000 + 7 = 1007.
    // The scale of 20832 does not change them: it goes into the time base, and the times stay in
    // units.
    const Bytes8 stream = cat({
        kHead,
        element(kInfo, uint_element(0x2AD7B1, 20832)),
        cluster(1000, cat({simple_block(1, -1, true, frame(5, 0xA1)), simple_block(2, 7, false, frame(3, 0xB2))})),
        // Laced frames share the block's timecode and keyframe flag.
        cluster(2000, element(0xA3, block_body(2, 0, 0x86, cat({hex_bytes("02 E4 B5"), frame(285, 0xC3)})))),
        // A block that cannot be split is dropped; the walk goes on.
        cluster(3000, cat({element(0xA3, hex_bytes("81 00")), simple_block(1, 0, true, {})})),
    });
    const Outcome out = read(stream);
    const std::vector<MediaPacket> expected = {
        packet(1, 999, true, frame(5, 0xA1)),
        packet(2, 1007, false, frame(3, 0xB2)),
        packet(2, 2000, true, frame(100, 0xC3)),
        packet(2, 2000, true, frame(90, 0xC3)),
        packet(2, 2000, true, frame(95, 0xC3)),
        packet(1, 3000, true, {}),
    };
    // The comparison covers order as well: packets appear in the order of their blocks, and laced
    // frames in the order they have inside the block.
    EXPECT_EQ(out.packets, expected);
    EXPECT_EQ(out.timecode_scale, 20832u);
}

TEST(WebMDemuxer, BlockGroupsCarryDurationAndReferences) {
    // Relative time 2 with all flags clear. In the Cluster at 10 this gives time 12, and the clear
    // keyframe flag matters in the groups below.
    const Bytes8 block = element(0xA1, block_body(1, 2, 0x00, frame(4, 0x11)));
    const Bytes8 stream = cat({
        kHead,
        cluster(10, cat({
            element(kBlockGroup, cat({block, uint_element(0x9B, 40), element(0xFB, hex_bytes("FF"))})),
            element(kBlockGroup, cat({uint_element(0x9B, 40), block})),
            // No duration; a laced Block gives one packet per frame.
            element(kBlockGroup, element(0xA1, block_body(3, 0, 0x04, cat({hex_bytes("01"), frame(6, 0x22)})))),
            // A later Block that cannot be split leaves the pending one; a 9-byte duration is absent.
            element(kBlockGroup, cat({block, element(0xA1, hex_bytes("81")), element(0x9B, Bytes8(9, 0))})),
            // No Block at all: nothing.
            element(kBlockGroup, uint_element(0x9B, 5)),
            // A Block outside a BlockGroup is ignored.
            block,
        })),
    });
    // Inside a BlockGroup the keyframe flag comes from the absence of a ReferenceBlock (0xFB), not
    // from the Block's flags: the same Block is a keyframe in the second group and not in the
    // first. The duration counts even when it stands before the Block, so packets can be built
    // only once the group closes.
    const std::vector<MediaPacket> expected = {
        packet(1, 12, false, frame(4, 0x11), 40),
        packet(1, 12, true, frame(4, 0x11), 40),
        packet(3, 10, true, frame(3, 0x22)),
        packet(3, 10, true, frame(3, 0x22)),
        packet(1, 12, true, frame(4, 0x11)),
    };
    EXPECT_EQ(read(stream).packets, expected);

    // A BlockGroup whose last child ends the stream closes with it, whatever the chunking.
    const Outcome last = read(cat({kHead, unknown_size(kCluster),
                                   element(kBlockGroup, cat({block, simple_block(2, 0, true, frame(300, 0x33))}))}));
    // The SimpleBlock is queued as soon as it is read, while the group's own Block waits for the
    // group to close, so the later element comes out first. The Cluster has no Timecode, which
    // leaves the times at 0 and 2.
    EXPECT_EQ(last.packets, (std::vector<MediaPacket>{packet(2, 0, true, frame(300, 0x33)),
                                                      packet(1, 2, true, frame(4, 0x11))}));
}

TEST(WebMDemuxer, UnknownSizeClustersEndAtTheNextTopLevelElement) {
    const Bytes8 stream = cat({
        kHead,
        unknown_size(kCluster), uint_element(0xE7, 100), simple_block(1, 1, true, frame(2, 1)),
        // A new Cluster closes the open one; its timecode is 0 until its Timecode element.
        unknown_size(kCluster), simple_block(1, 5, true, frame(2, 2)), uint_element(0xE7, 300),
        simple_block(1, 5, false, frame(2, 3)),
        // Cues end the Cluster too; a block after them belongs to no Cluster and keeps the last
        // Cluster timecode.
        element(kCues, {}), simple_block(1, 0, true, frame(2, 4)),
    });
    // A packet's time is fixed when its block is read. The second one stays at 5 although its
    // Cluster's Timecode of 300 follows, and the third, after that element, gets 305.
    const std::vector<MediaPacket> expected = {
        packet(1, 101, true, frame(2, 1)),
        packet(1, 5, true, frame(2, 2)),
        packet(1, 305, false, frame(2, 3)),
        packet(1, 300, true, frame(2, 4)),
    };
    const Outcome out = read(stream);
    EXPECT_EQ(out.packets, expected);
    EXPECT_FALSE(out.stopped);

    // Elements that ended under the open Cluster close with it, before the next element.
    const Outcome nested = read(cat({
        kStart,
        element(kTracks, element(kTrackEntry, cat({uint_element(0xD7, 1), text_element(0x86, "V_VP9"),
                                                   unknown_size(kCluster)}))),
        unknown_size(kCluster), uint_element(0xE7, 5), simple_block(1, 0, true, {}),
    }));
    // The inner Cluster has no end of its own and is still open when the TrackEntry runs out.
    // Unless that closes both, the track would never be recorded and the block after it would have
    // no stream.
    EXPECT_EQ(nested.tracks.size(), 1u);
    EXPECT_EQ(nested.packets.size(), 1u);

    // Closed, not nested: a live stream of many Clusters never reaches the nesting bound.
    Bytes8 live = kHead;
    // One hundred is above the limit of 64 open elements, so Clusters nested by mistake would stop
    // the reader before the end.
    for (std::uint64_t i = 0; i < 100; ++i) {
        live = cat({live, unknown_size(kCluster), uint_element(0xE7, i * 1000), simple_block(1, 0, true, {})});
    }
    const Outcome many = read(live);
    EXPECT_FALSE(many.stopped);
    ASSERT_EQ(many.packets.size(), 100u);
    // The last Cluster is number 99, at 99 * 1000.
    EXPECT_EQ(many.packets.back().pts, 99'000);
}

TEST(WebMDemuxer, CollectsCuesAndSeeks) {
    const Bytes8 stream = cat({
        kStart,
        element(kSeekHead, cat({
            element(kSeek, cat({element(0x53AB, hex_bytes("1F 43 B6 75")), uint_element(0x53AC, 4096)})),
            element(kSeek, uint_element(0x53AC, 7)),  // no SeekID: dropped
            element(kSeek, cat({uint_element(0x53AB, 1), uint_element(0x53AC, 8), element(0x53AC, Bytes8(9, 0))})),
        })),
        element(kCues, cat({
            element(kCuePoint, cat({uint_element(0xB3, 0), element(kCueTrackPositions, uint_element(0xF1, 300))})),
            element(kCuePoint, cat({uint_element(0xB3, 40), element(kCueTrackPositions, uint_element(0xF7, 1))})),
            // CueClusterPosition directly in the CuePoint does not count.
            element(kCuePoint, cat({uint_element(0xB3, 80), uint_element(0xF1, 900)})),
            element(kCuePoint, cat({element(kCueTrackPositions, uint_element(0xF1, 1200)), uint_element(0xB3, 120)})),
        })),
    });
    const Outcome out = read(stream);
    // The third Seek has an ID, but its position of 8 is followed by a 9-byte one, which cannot be
    // read as an integer and makes the field absent, so the entry is dropped.
    EXPECT_EQ(out.seeks, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{0x1F43B675, 4096}}));
    // A cue needs both its time and a cluster position from a CueTrackPositions. The cue at 40 has
    // no such position and the one at 80 has it at the wrong level. The cue at 120 counts although
    // its position comes before its time.
    EXPECT_EQ(out.cues, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 300}, {120, 1200}}));
}

TEST(WebMDemuxer, StreamCutInsideABlockYieldsTheRestOnTheNextPush) {
    const Bytes8 stream = cat({kHead, cluster(0, cat({simple_block(1, 0, true, frame(20, 1)),
                                                     simple_block(1, 1, true, frame(20, 2))}))});
    WebMDemuxer reader;
    // Ten bytes from the end lies inside the second block's 20 frame bytes, after its header has
    // been read whole.
    const std::size_t cut = stream.size() - 10;
    ASSERT_TRUE(reader.push_bytes(std::span(stream).first(cut)).ok());
    EXPECT_EQ(*reader.poll_packet(), packet(1, 0, true, frame(20, 1)));
    // A successful poll with no packet means more input is needed; it is neither an error nor the
    // end.
    EXPECT_EQ(*reader.poll_packet(), std::nullopt);
    // The reader must have kept the first part of the block, because the second push starts in the
    // middle of the frame.
    ASSERT_TRUE(reader.push_bytes(std::span(stream).subspan(cut)).ok());
    EXPECT_EQ(*reader.poll_packet(), packet(1, 1, true, frame(20, 2)));
}

TEST(WebMDemuxer, UndecodableInputStopsForGoodKeepingWhatCameBefore) {
    struct Case {
        const char* name;
        Bytes8 bad;
    };
    // The first two fail on the ID and the third on its size. In the fourth, FF gives a
    // SimpleBlock no end, and unlike a Cluster it has no children from which an end could be
    // found.
    const Case cases[] = {
        {"element ID starting with 08", hex_bytes("08 12 34 56 78 81 00")},
        {"element ID starting with 00", hex_bytes("00 81")},
        {"size without marker", hex_bytes("EC 00 81")},
        {"unknown size on a non-master", cat({hex_bytes("A3"), hex_bytes("FF"), block_body(1, 0, 0x80, frame(3, 3))})},
        {"unknown size on the EBML header", cat({unknown_size(kEbmlHeader), hex_bytes("42 82 84 77 65 62 6D")})},
    };
    // The Cluster is left open, so the bad bytes are met in the middle of the walk, with one
    // packet already queued.
    const Bytes8 before = cat({kHead, unknown_size(kCluster), uint_element(0xE7, 0), simple_block(1, 0, true, frame(4, 1))});
    const Bytes8 after = cluster(0, simple_block(1, 0, true, frame(4, 2)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What follows the bad bytes is a valid Cluster. Its packet must not appear: the reader
        // does not search for a place to start again.
        const Outcome out = read(cat({before, c.bad, after}));
        EXPECT_TRUE(out.stopped);
        EXPECT_EQ(out.packets, (std::vector<MediaPacket>{packet(1, 0, true, frame(4, 1))}));
    }

    // Pushes after the stop are accepted and never parsed.
    WebMDemuxer reader;
    // The queued packet is still handed out after the stop, so a caller has to keep polling and
    // cannot take stopped() to mean that nothing is left.
    ASSERT_TRUE(reader.push_bytes(cat({before, cases[0].bad})).ok());
    EXPECT_EQ(*reader.poll_packet(), packet(1, 0, true, frame(4, 1)));
    EXPECT_EQ(*reader.poll_packet(), std::nullopt);
    EXPECT_TRUE(reader.stopped());
    EXPECT_TRUE(reader.push_bytes(after).ok());
    EXPECT_TRUE(reader.push_bytes(after).ok());
    EXPECT_EQ(*reader.poll_packet(), std::nullopt);
}

TEST(WebMDemuxer, SkipsUnknownElementsAndOverrunningChildren) {
    // The Cluster's last child declares 6 bytes (86) but only its 4 header bytes lie inside the
    // Cluster, so the two 5A bytes after it become the frame. The block that follows belongs to no
    // Cluster and uses the last timecode, 50 + 1 = 51.
    const Bytes8 stream = cat({
        kHead,
        element(0xEC, frame(30, 0)),                       // Void
        element(kInfo, element(0x4D80, hex_bytes("4C 61"))),  // MuxingApp
        // A child running past its parent's end is read whole; the parent closes after it.
        element(kCluster, cat({uint_element(0xE7, 50), hex_bytes("A3 86"), block_body(1, 0, 0x80, {})})),
        frame(2, 0x5A),
        simple_block(1, 1, true, frame(1, 1)),
    });
    const Outcome out = read(stream);
    ASSERT_EQ(out.packets.size(), 2u);
    EXPECT_EQ(out.packets[0].payload, Bytes::copy_of(frame(2, 0x5A)));  // the two bytes past the Cluster's end
    EXPECT_EQ(out.packets[1].pts, 51);
    EXPECT_FALSE(out.stopped);
}

TEST(WebMDemuxer, BoundsHeldInputAndNesting) {
    // A non-master element declaring more than the reader holds stops it at its header.
    {
        WebMDemuxer reader;
        Bytes8 huge = kHead;
        write_element_id(huge, 0xA3);
        // One byte over 256 MiB. Only the header is pushed, so the stop comes from the declared
        // size and not from memory already used.
        write_ebml_size(huge, (std::uint64_t{256} << 20) + 1);
        ASSERT_TRUE(reader.push_bytes(huge).ok());
        EXPECT_TRUE(reader.stopped());
        EXPECT_TRUE(reader.push_bytes(Bytes8(1 << 16, 0)).ok());  // dropped, not held
        EXPECT_TRUE(reader.stopped());
    }
    // Masters of unknown size nest without data: 64 open elements are allowed, not 65.
    const auto nested = [](std::size_t depth) {
        Bytes8 out = kHead;  // the Segment is the first
        // Counting starts at 1 because the Segment from kHead is already open: a depth of 64 adds
        // 63 masters. The block at the end is no master and does not count towards the limit.
        for (std::size_t i = 1; i < depth; ++i) out = cat({out, unknown_size(kVideo)});
        return cat({out, simple_block(1, 0, true, frame(1, 1))});
    };
    const Outcome deep = read(nested(64));
    EXPECT_FALSE(deep.stopped);
    EXPECT_EQ(deep.packets.size(), 1u);
    const Outcome too_deep = read(nested(65));
    EXPECT_TRUE(too_deep.stopped);
    // The block comes after the element that broke the limit and is never reached.
    EXPECT_TRUE(too_deep.packets.empty());
}

TEST(WebMDemuxer, KeepsAtMost1024Tracks) {
    // A file of nothing but small TrackEntries must not grow a list many times its size.
    Bytes8 entries;
    // One entry more than the limit. The extra one is dropped quietly and the walk goes on, so the
    // reader is not stopped.
    for (std::uint64_t number = 1; number <= 1025; ++number) {
        entries = cat({entries, element(kTrackEntry, cat({uint_element(0xD7, number), text_element(0x86, "A_OPUS")}))});
    }
    WebMDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(cat({kStart, element(kTracks, entries)})).ok());
    ASSERT_EQ(reader.tracks().size(), 1024u);
    // The entries kept are the first 1024, not the latest.
    EXPECT_EQ(reader.tracks().back().track_number, 1024u);
    EXPECT_FALSE(reader.stopped());
}

TEST(WebMDemuxer, ReadsBackWhatOurWriterWrote) {
    // The tracks are compared whole at the end, so fields left at their defaults, such as the
    // video's TrackType, have to survive writing and reading too.
    WebMMuxer muxer(1'000'000, 4);
    WebMTrack video;
    video.track_number = 1;
    video.codec_id = "V_VP9";
    video.pixel_width = 1920;
    video.pixel_height = 1080;
    WebMTrack audio;
    audio.track_number = 2;
    audio.track_type = kTrackTypeAudio;
    audio.codec_id = "A_OPUS";
    audio.codec_private = Bytes::copy_of(hex_bytes("4F 70 75 73 48 65 61 64"));
    audio.sampling_frequency = 48000.0;
    audio.channels = 2;
    ASSERT_TRUE(muxer.add_track(video));
    ASSERT_TRUE(muxer.add_track(audio));
    // Tracks are added before begin and frames are pushed after it.
    muxer.begin();

    std::vector<MediaPacket> pushed;
    for (int i = 0; i < 20; ++i) {
        // The sizes run from 100 to 803 bytes and the fill is the frame's index, so a swapped or
        // wrongly cut frame cannot pass unseen.
        const Bytes8 v = frame(static_cast<std::size_t>(100 + i * 37), static_cast<std::uint8_t>(i));
        ASSERT_TRUE(muxer.push_frame(1, i * 40, i % 5 == 0, v));
        pushed.push_back(packet(1, i * 40, i % 5 == 0, v));
        const Bytes8 a = frame(static_cast<std::size_t>(30 + i), static_cast<std::uint8_t>(0x80 + i));
        const Bytes8 b = frame(static_cast<std::size_t>(60 - i), static_cast<std::uint8_t>(0xC0 + i));
        // The two frames share one block. Their sizes are 30 and 60 at first and 49 and 41 at the
        // end, so either may be the longer one, and they must come back as two packets with the
        // same time.
        ASSERT_TRUE(muxer.push_laced_frames(2, i * 40 + 5, true, {a, b}));
        pushed.push_back(packet(2, i * 40 + 5, true, a));
        pushed.push_back(packet(2, i * 40 + 5, true, b));
    }
    // A frame 40,000 units on opens a Cluster of its own.
    ASSERT_TRUE(muxer.push_frame(1, 40'000, true, frame(7, 7)));
    // The frame before it is at 19 * 40 + 5 = 765, so the gap is 39,235 units. A block's relative
    // time is a signed 16-bit number and reaches no further than 32,767.
    pushed.push_back(packet(1, 40'000, true, frame(7, 7)));
    // Closes the Cluster being gathered before the bytes are taken, so the last frame is in the
    // output too.
    muxer.flush_cluster();
    Bytes8 stream;
    muxer.poll_bytes(stream);

    const Outcome out = read(stream);
    EXPECT_EQ(out.packets, pushed);
    EXPECT_EQ(out.tracks, (std::vector<WebMTrack>{video, audio}));
    EXPECT_EQ(out.timecode_scale, 1'000'000u);
}

// Our writer's output with its Tracks moved behind the first Cluster.
Bytes8 tracks_after_first_cluster(const Bytes8& stream) {
    // Cuts the stream at element borders and exchanges two of the parts. Input must be
    // well-formed, since a header that cannot be read is still used after the failed check.
    std::vector<Bytes8> parts;  // the EBML header, the Segment's header, then each child whole
    std::size_t at = 0;
    while (at < stream.size()) {
        const auto header = read_element_header(std::span(stream).subspan(at));
        EXPECT_TRUE(header.ok());
        // The Segment counts as its header alone, which makes its children separate parts. The
        // other elements are skipped by their size, so they need a known one; a Cluster of unknown
        // size could not be cut this way.
        const std::size_t length =
            header->length() + (header->id.id == kSegment ? 0 : static_cast<std::size_t>(header->size.value));
        parts.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                           stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // EBML header, Segment, Info, Tracks, Cluster, ...
    EXPECT_EQ(read_element_id(parts.at(3))->id, kTracks);
    // These two checks hold the swap to the layout it relies on. Were the writer to put another
    // element among the first five, the test would fail here and not silently move the wrong part.
    EXPECT_EQ(read_element_id(parts.at(4))->id, kCluster);
    std::swap(parts[3], parts[4]);
    Bytes8 out;
    for (const Bytes8& part : parts) out = cat({out, part});
    return out;
}

TEST(WebMDemuxer, FramesBeforeTheTracksAreHandedOutWhateverTheChunking) {
    WebMMuxer muxer(1'000'000, 8);
    WebMTrack video;
    video.track_number = 1;
    video.codec_id = "V_VP9";
    WebMTrack audio;
    audio.track_number = 2;
    audio.track_type = kTrackTypeAudio;
    audio.codec_id = "A_OPUS";
    WebMTrack subtitles;  // described by no stream: its frames are dropped wherever they are
    subtitles.track_number = 3;
    subtitles.track_type = 17;
    subtitles.codec_id = "S_TEXT/UTF8";
    // The order of registration is the order expected in the reader's track list further down.
    ASSERT_TRUE(muxer.add_track(video));
    ASSERT_TRUE(muxer.add_track(audio));
    ASSERT_TRUE(muxer.add_track(subtitles));
    muxer.begin();
    std::vector<MediaPacket> expected;
    for (int i = 0; i < 30; ++i) {
        const Bytes8 v = frame(static_cast<std::size_t>(50 + i), static_cast<std::uint8_t>(i));
        ASSERT_TRUE(muxer.push_frame(1, i * 33, i % 10 == 0, v));
        expected.push_back(packet(1, i * 33, i % 10 == 0, v));
        ASSERT_TRUE(muxer.push_frame(2, i * 33 + 1, true, frame(9, 0xA0)));
        expected.push_back(packet(2, i * 33 + 1, true, frame(9, 0xA0)));
        // Subtitle frames go in at i = 0, 7, 14, 21 and 28 and are never added to the expected
        // packets.
        if (i % 7 == 0) {
            ASSERT_TRUE(muxer.push_frame(3, i * 33 + 2, true, frame(4, 0x53)));
        }
    }
    muxer.flush_cluster();
    Bytes8 stream;
    muxer.poll_bytes(stream);

    EXPECT_EQ(read(stream).packets, expected);
    // The reader meets frames before it knows which tracks are streams. It has to hold them until
    // the Tracks arrive and then drop just the subtitles, giving the same list as the unmoved
    // stream.
    const Outcome moved = read(tracks_after_first_cluster(stream));
    EXPECT_EQ(moved.packets, expected);
    EXPECT_EQ(moved.tracks, (std::vector<WebMTrack>{video, audio, subtitles}));
    // The subtitle track is listed as a track but is no stream, so the two counts differ.
    EXPECT_EQ(moved.streams.size(), 2u);

    // No Tracks at all: nothing is described, so nothing is handed out, however it is pushed.
    const Outcome untracked = read(cat({kStart, cluster(0, simple_block(1, 0, true, frame(3, 1)))}));
    // The frame is not handed out, yet the input is well-formed, so this does not count as a stop.
    EXPECT_TRUE(untracked.packets.empty());
    EXPECT_FALSE(untracked.stopped);
}

TEST(WebMDemuxer, ARepeatedTrackEntryReplacesItsDescription) {
    const Bytes8 first = element(kTracks, cat({
        element(kTrackEntry, cat({uint_element(0xD7, 1), uint_element(0x83, 1), text_element(0x86, "V_VP9"),
                                  element(kVideo, cat({uint_element(0xB0, 640), uint_element(0xBA, 360)}))})),
        track_entry(2, "A_OPUS"),
    }));
    // Written again, track 1 at another size; track 2 now names no codec, so it is no stream.
    const Bytes8 again = element(kTracks, cat({
        element(kTrackEntry, cat({uint_element(0xD7, 1), uint_element(0x83, 1), text_element(0x86, "V_VP9"),
                                  element(kVideo, cat({uint_element(0xB0, 1280), uint_element(0xBA, 720)}))})),
        track_entry(2, "A_UNKNOWN"),
    }));
    // Track 2 has one block before the second Tracks and one after it; track 1 has a block only
    // after it.
    const Outcome out = read(cat({kStart, first, cluster(0, simple_block(2, 0, true, frame(2, 1))), again,
                                  cluster(10, cat({simple_block(1, 0, true, frame(2, 2)), simple_block(2, 0, true, frame(2, 3))}))}));
    // A repeated number replaces its entry in place; appending would give four.
    ASSERT_EQ(out.tracks.size(), 2u);
    EXPECT_EQ(out.tracks[0].pixel_width, 1280u);
    EXPECT_EQ(out.tracks[1].codec_id, "A_UNKNOWN");
    ASSERT_EQ(out.streams.size(), 1u);
    EXPECT_EQ(out.streams[0].width, 1280u);
    // Whether a frame is handed out depends on the description in force when it was read: track
    // 2's frame at 0 stays, although the track later names no codec, and its frame at 10 is
    // dropped.
    EXPECT_EQ(out.packets, (std::vector<MediaPacket>{packet(2, 0, true, frame(2, 1)), packet(1, 10, true, frame(2, 2))}));
}

TEST(WebMDemuxer, LacedEmptyFramesComeOutOneByOne) {
    // 255 empty frames in each of the three lacings: fixed (nothing but the count), Xiph (a 0 size
    // per frame) and EBML (a first size 0, then differences of 0).
    const Bytes8 fixed = block_body(2, 0, 0x84, hex_bytes("FE"));
    // The count byte FE means 254 + 1 = 255 frames. Xiph writes a size for all but the last of
    // them, which makes 254 zero bytes.
    const Bytes8 xiph = block_body(2, 1, 0x82, cat({hex_bytes("FE"), Bytes8(254, 0)}));
    // 80 is a first size of 0, and BF is 63 less the bias 63, a difference of 0. One size and 253
    // differences cover 254 frames, and the last takes what remains, which is nothing.
    const Bytes8 ebml = block_body(2, 2, 0x86, cat({hex_bytes("FE 80"), Bytes8(253, 0xBF)}));
    Bytes8 blocks;
    for (int i = 0; i < 40; ++i) blocks = cat({blocks, element(0xA3, fixed), element(0xA3, xiph), element(0xA3, ebml)});
    const Outcome out = read(cat({kHead, cluster(100, blocks)}));
    // Forty rounds of three blocks with 255 frames make 30,600 packets from a few kilobytes of
    // blocks. An empty frame is still a packet and must not be skipped.
    ASSERT_EQ(out.packets.size(), 40u * 3 * 255);
    for (std::size_t i = 0; i < out.packets.size(); ++i) {
        const MediaPacket& p = out.packets[i];
        // i / 255 is the block's number, and its remainder by 3 is the relative time of that
        // lacing: packet 255 is in block 1, at 101, and packet 765 in block 3, back at 100. The
        // check is fatal, so one error does not repeat for thousands of packets.
        ASSERT_EQ(p, packet(2, 100 + static_cast<std::int64_t>(i / 255 % 3), true, {})) << i;
    }
}

}  // namespace
}  // namespace tavrinel::container::webm
