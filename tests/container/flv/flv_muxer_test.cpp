/*
 * Checks the FLV muxer's output byte by byte against hex strings. Small helpers build tracks and
 * packets from hex, and a fixture struct registers a video and an audio track, writes the file
 * header and then returns the bytes of each push by itself. The order of calls matters: tags are
 * refused until the header is written, and a packet needs a registered track. The tests follow the
 * muxer's state from there, above all whether a track's sequence header is still to be sent, and
 * check the limits of the time and size fields and that a refused call leaves the output alone.
 */
#include "container/flv/flv_muxer.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/framing_test_support.hpp"

namespace tavrinel::container::flv {
namespace {

using tavrinel::testing::hex;
using tavrinel::testing::hex_bytes;

// No stream id is set here: the tests reach a track by its kind, with video packets as stream 0
// and audio packets as stream 1.
StreamInfo track(StreamKind kind, Codec codec, std::string_view config_hex = "") {
    StreamInfo info;
    info.kind = kind;
    info.codec = codec;
    info.codec_config = Bytes::copy_of(hex_bytes(config_hex));
    return info;
}

MediaPacket packet(std::uint32_t stream_id, std::int64_t pts, std::int64_t dts, bool keyframe,
                   std::string_view payload_hex) {
    MediaPacket p;
    p.stream_id = stream_id;
    p.pts = pts;
    p.dts = dts;
    p.keyframe = keyframe;
    p.payload = Bytes::copy_of(hex_bytes(payload_hex));
    return p;
}

// A muxer with both tracks (avcC "01 64", AudioSpecificConfig "12 10") and its header written.
struct Muxer {
    explicit Muxer(Codec audio = Codec::Aac) {
        // The constructor and push use EXPECT because a fatal ASSERT contains a plain return,
        // which only a function returning void can hold.
        EXPECT_TRUE(flv.add_track(track(StreamKind::Video, Codec::H264, "01 64")));
        // The configuration is passed for MP3 too, so the MP3 cases also show that it is not
        // written for that codec.
        EXPECT_TRUE(flv.add_track(track(StreamKind::Audio, audio, "12 10")));
        flv.write_header(true, true, header);
    }
    std::string push(const MediaPacket& p) {
        // A new buffer for each push keeps the file header and earlier tags out of the returned
        // text.
        std::vector<std::uint8_t> out;
        EXPECT_TRUE(flv.push_packet(p, out));
        return hex(out);
    }
    FlvMuxer flv;
    std::vector<std::uint8_t> header;
};

TEST(FlvMuxer, HeaderFlagsSayWhichStreamsArePresent) {
    struct Case {
        bool audio, video;
        const char* bytes;
    };
    // The fifth byte holds the flags: 4 for audio, 1 for video, 5 for both. The next four bytes
    // give the header size, 9, and the last four are the PreviousTagSize in front of the first
    // tag, which is 0.
    const Case cases[] = {
        {true, true, "46 4C 56 01 05 00 00 00 09 00 00 00 00"},
        {false, true, "46 4C 56 01 01 00 00 00 09 00 00 00 00"},
        {true, false, "46 4C 56 01 04 00 00 00 09 00 00 00 00"},
        {false, false, "46 4C 56 01 00 00 00 00 09 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        FlvMuxer muxer;
        std::vector<std::uint8_t> out;
        muxer.write_header(c.audio, c.video, out);
        EXPECT_EQ(hex(out), c.bytes);
    }
}

// Each tag ends with its own size, the 11 header bytes included. The sequence header has 5 codec
// bytes and 2 of configuration, so its data size is 7 and the tag ends in 0x12 = 18. The packet
// has 5 + 5 = 10 data bytes and ends in 0x15 = 21.
TEST(FlvMuxer, FirstVideoPacketCarriesTheSequenceHeaderAndLaterOnesDoNot) {
    Muxer m;
    // Sequence header tag at the packet's time (0x20), composition 0, then the NAL-unit tag with
    // composition 0x28 - 0x20 = 8.
    EXPECT_EQ(m.push(packet(0, 0x28, 0x20, true, "00 00 00 01 65")),
              "09 00 00 07 00 00 20 00 00 00 00 17 00 00 00 00 01 64 00 00 00 12 "
              "09 00 00 0A 00 00 20 00 00 00 00 17 01 00 00 08 00 00 00 01 65 00 00 00 15");
    // The first data byte changes from 17 to 27: the high digit is the frame type, 1 for a
    // keyframe and 2 for an inter frame, and 7 is AVC. Equal pts and dts give a composition time
    // of 0.
    EXPECT_EQ(m.push(packet(0, 0x30, 0x30, false, "AB")),
              "09 00 00 06 00 00 30 00 00 00 00 27 01 00 00 00 AB 00 00 00 11");
}

// After AF, the AAC format byte, a 00 marks the configuration and a 01 raw audio. MP3 has only its
// format byte 2F, so two payload bytes make a data size of 3 and a tag size of 0x0E = 14.
TEST(FlvMuxer, AacSendsItsConfigOnceAndMp3HasNone) {
    Muxer aac;
    EXPECT_EQ(aac.push(packet(1, 5, 5, true, "21 22")),
              "08 00 00 04 00 00 05 00 00 00 00 AF 00 12 10 00 00 00 0F "
              "08 00 00 04 00 00 05 00 00 00 00 AF 01 21 22 00 00 00 0F");
    EXPECT_EQ(aac.push(packet(1, 6, 6, true, "23")),
              "08 00 00 03 00 00 06 00 00 00 00 AF 01 23 00 00 00 0E");

    Muxer mp3(Codec::Mp3);
    EXPECT_EQ(mp3.push(packet(1, 7, 7, true, "FF FB")),
              "08 00 00 03 00 00 07 00 00 00 00 2F FF FB 00 00 00 0E");
    EXPECT_EQ(mp3.push(packet(1, 8, 8, true, "FF FB")),
              "08 00 00 03 00 00 08 00 00 00 00 2F FF FB 00 00 00 0E");
}

// The tag's 11-byte header: type, size, the timestamp's low 24 bits, its top byte, stream id.
TEST(FlvMuxer, TagTimestampIsTheDtsWhenItFitsThirtyTwoBitsElseZero) {
    struct Case {
        std::int64_t dts;
        const char* time_bytes;
    };
    // 0x01020304 is written as its low 24 bits, 02 03 04, and then its top byte, 01. The value -1
    // tells zeroing from truncation, which would have given FF FF FF FF.
    const Case cases[] = {
        {0x01020304, "02 03 04 01"},
        {0xFFFFFFFF, "FF FF FF FF"},
        {0, "00 00 00 00"},
        {-1, "00 00 00 00"},
        {std::int64_t{1} << 32, "00 00 00 00"},
        {std::numeric_limits<std::int64_t>::min(), "00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dts);
        // MP3 sends no sequence header, so the first push yields a single tag and the offset below
        // is right.
        Muxer m(Codec::Mp3);
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(m.flv.push_packet(packet(1, c.dts, c.dts, true, "00"), out));
        // The time starts at offset 4, after the type byte and three size bytes.
        EXPECT_EQ(hex(std::span(out).subspan(4, 4)), c.time_bytes);
    }
}

TEST(FlvMuxer, CompositionTimeIsClampedToItsSigned24BitField) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* name;
        std::int64_t pts, dts;
        const char* field;
    };
    // The field runs from -0x800000 to 0x7FFFFF, and 8 - 10 = -2 is stored as FF FF FE. In the
    // last two cases the difference doesn't fit 64 bits: wrapped, it would come out as -1 and 1,
    // which lie inside the field and would escape a clamp applied afterwards.
    const Case cases[] = {
        {"negative", 8, 10, "FF FF FE"},
        {"largest", 0x7FFFFF, 0, "7F FF FF"},
        {"smallest", 0, 0x800000, "80 00 00"},
        // Past the field the value sticks at its end instead of wrapping to the other sign.
        {"above the field", 0x800000, 0, "7F FF FF"},
        {"below the field", 0, 0x800001, "80 00 00"},
        {"pts - dts overflows upwards", kMax, kMin, "7F FF FF"},
        {"pts - dts overflows downwards", kMin, kMax, "80 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Muxer m;
        std::vector<std::uint8_t> first;
        // This push uses up the sequence header, so that the next output begins with the packet's
        // own tag.
        ASSERT_TRUE(m.flv.push_packet(packet(0, 0, 0, true, ""), first));
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(m.flv.push_packet(packet(0, c.pts, c.dts, true, "00"), out));
        // Offset 13 is the 11-byte tag header plus the frame type and packet type bytes.
        EXPECT_EQ(hex(std::span(out).subspan(13, 3)), c.field);
    }
}

TEST(FlvMuxer, RefusesCodecsWithoutATagEncoding) {
    struct Case {
        StreamKind kind;
        Codec codec;
    };
    // Kind and codec are judged together: AAC is refused as video and H.264 as audio, though each
    // is accepted under its own kind. The refusal comes at registration, before there is any
    // output.
    const Case cases[] = {
        {StreamKind::Video, Codec::Hevc},
        {StreamKind::Video, Codec::Aac},
        {StreamKind::Audio, Codec::Opus},
        {StreamKind::Audio, Codec::H264},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(codec_name(c.codec));
        FlvMuxer muxer;
        const auto added = muxer.add_track(track(c.kind, c.codec));
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error(), FlvMuxAdapterError::no_tag_encoding(c.codec));
    }
}

TEST(FlvMuxer, RefusedPushesAppendNothing) {
    struct Case {
        const char* name;
        bool header;
        MediaPacket packet;
        FlvMuxAdapterError error;
    };
    const Case cases[] = {
        {"stream id 2", true, packet(2, 0, 0, true, "00"), FlvMuxAdapterError::no_track(2)},
        {"before the header", false, packet(0, 0, 0, true, "00"),
         FlvMuxAdapterError::flv(FlvError::tag_before_header())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvMuxer muxer;
        // With the video track registered, the push before the header can fail only for the
        // missing header.
        ASSERT_TRUE(muxer.add_track(track(StreamKind::Video, Codec::H264, "01")));
        // The buffer starts with a byte in it, so a refused push that cleared it would be noticed
        // as well as one that appended.
        std::vector<std::uint8_t> out = {0xAA};
        if (c.header) muxer.write_header(false, true, out);
        const std::size_t before = out.size();
        const auto pushed = muxer.push_packet(c.packet, out);
        ASSERT_FALSE(pushed);
        EXPECT_EQ(pushed.error(), c.error);
        EXPECT_EQ(out.size(), before);
    }

    // A track that was never registered.
    FlvMuxer video_only;
    ASSERT_TRUE(video_only.add_track(track(StreamKind::Video, Codec::H264)));
    std::vector<std::uint8_t> out;
    video_only.write_header(false, true, out);
    // Stream 1 is the audio id and works once an audio track exists; without one it gets the same
    // error as the unknown id 2.
    const auto pushed = video_only.push_packet(packet(1, 0, 0, true, "00"), out);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error(), FlvMuxAdapterError::no_track(1));
}

// The packet's own tag is refused after its sequence header fitted: the push appends nothing and
// the next push still sends the sequence header, so a reader never misses it.
TEST(FlvMuxer, OversizedPacketKeepsTheSequenceHeaderPending) {
    Muxer m;
    // Five codec bytes go in front of a video payload, so this size fills the tag data exactly,
    // and one byte more gives the data size reported in the error.
    constexpr std::size_t kLargestPayload = kMaxTagDataSize - 5;
    std::vector<std::uint8_t> out;
    MediaPacket big = packet(0, 0, 0, true, "");
    big.payload = Bytes::adopt(std::vector<std::uint8_t>(kLargestPayload + 1));
    const auto refused = m.flv.push_packet(big, out);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              FlvMuxAdapterError::flv(FlvError::data_too_large(kMaxTagDataSize + 1)));
    EXPECT_TRUE(out.empty());

    // The pending sequence header takes time 1 from the packet that got through, not time 0 from
    // the refused one.
    EXPECT_EQ(m.push(packet(0, 1, 1, true, "AB")),
              "09 00 00 07 00 00 01 00 00 00 00 17 00 00 00 00 01 64 00 00 00 12 "
              "09 00 00 06 00 00 01 00 00 00 00 17 01 00 00 00 AB 00 00 00 11");

    // The largest tag data fits; it reports 16,777,226 as its PreviousTagSize.
    big.payload = Bytes::adopt(std::vector<std::uint8_t>(kLargestPayload));
    ASSERT_TRUE(m.flv.push_packet(big, out));
    // The sequence header went out with the push before, so this is one tag: header, data and the
    // four bytes of PreviousTagSize.
    ASSERT_EQ(out.size(), 11 + kMaxTagDataSize + 4);
    EXPECT_EQ(hex(std::span(out).subspan(0, 4)), "09 FF FF FF");
    EXPECT_EQ(hex(std::span(out).last(4)), "01 00 00 0A");
}

TEST(FlvMuxer, RegisteringATrackAgainResendsItsSequenceHeader) {
    Muxer m;
    // Uses up the first sequence header, so the one expected below can only come from registering
    // the track again.
    m.push(packet(0, 0, 0, true, "AB"));
    ASSERT_TRUE(m.flv.add_track(track(StreamKind::Video, Codec::H264, "01 4D")));
    EXPECT_EQ(m.push(packet(0, 2, 2, true, "CD")),
              "09 00 00 07 00 00 02 00 00 00 00 17 00 00 00 00 01 4D 00 00 00 12 "
              "09 00 00 06 00 00 02 00 00 00 00 17 01 00 00 00 CD 00 00 00 11");

    // An AAC track replaced by MP3 sends no sequence header at all.
    m.push(packet(1, 0, 0, true, "AB"));
    ASSERT_TRUE(m.flv.add_track(track(StreamKind::Audio, Codec::Mp3)));
    // The format byte changes from AF to 2F with the next packet, without a new file header.
    EXPECT_EQ(m.push(packet(1, 3, 3, true, "EF")),
              "08 00 00 02 00 00 03 00 00 00 00 2F EF 00 00 00 0D");
}

// Direct tags need no registered track, and their errors are plain FlvError values without the
// adapter's wrapping. The time 0x0A0B0C0D appears as 0B 0C 0D 0A, its top byte last, and the tag
// ends in 11 + 3 = 0x0E.
TEST(FlvMuxer, WritesATagOfAnyTypeDirectlyOnceTheHeaderIsOut) {
    FlvMuxer muxer;
    std::vector<std::uint8_t> out;
    const auto data = hex_bytes("02 00 0A");
    const auto early = muxer.write_tag(FlvTagType::Script, 0, data, out);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), FlvError::tag_before_header());
    EXPECT_TRUE(out.empty());

    muxer.write_header(false, false, out);
    // Only the bytes are dropped: the muxer itself remembers that the header was written, so the
    // buffer may be emptied between calls.
    out.clear();
    ASSERT_TRUE(muxer.write_tag(FlvTagType::Script, 0x0A0B0C0D, data, out));
    EXPECT_EQ(hex(out), "12 00 00 03 0B 0C 0D 0A 00 00 00 02 00 0A 00 00 00 0E");
}

}  // namespace
}  // namespace tavrinel::container::flv
