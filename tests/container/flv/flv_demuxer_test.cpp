/*
 * Feeds FlvDemuxer byte streams and compares the packets, streams and errors that come out.
 * Well-formed input comes from FlvMuxer or from FlvBytes, which frames hand-written tag bodies,
 * while damaged input is spliced in as raw hex. The small builders below describe the expected
 * output, with video as stream 0 and audio as stream 1. Reading alternates between push_bytes,
 * which can refuse input, and polling, which yields packets and frees room. A parse error ends the
 * packet flow for good, but a refused push does not.
 */
#include "container/flv/flv_demuxer.hpp"

#include <gtest/gtest.h>

#include "container/flv/flv_muxer.hpp"
#include "container/flv/flv_tag_writer.hpp"
#include "support/framing_test_support.hpp"

namespace tavrinel::container::flv {
namespace {

using tavrinel::testing::hex_bytes;
using tavrinel::testing::next_error;
using tavrinel::testing::poll_all;
using tavrinel::testing::read_all_chunkings;
using tavrinel::testing::read_in_chunks;
using tavrinel::testing::ReaderOutput;

constexpr TimeBase kMs{1, 1000};

// An FLV stream assembled tag by tag.
class FlvBytes {
public:
    // Each stream starts with 13 bytes: the 9-byte file header and the 4-byte size field that
    // precedes the first tag.
    FlvBytes() { writer_.write_header(true, true, bytes_); }
    FlvBytes& tag(FlvTagType type, std::uint32_t time, std::string_view data_hex) {
        EXPECT_TRUE(writer_.write_tag(type, time, {}, hex_bytes(data_hex), bytes_));
        return *this;
    }
    // Appends bytes with no tag framing, for tags that the writer would not produce.
    FlvBytes& raw(std::string_view bytes_hex) {
        const auto extra = hex_bytes(bytes_hex);
        bytes_.insert(bytes_.end(), extra.begin(), extra.end());
        return *this;
    }
    // Returns a reference into this object. The tests call it on a temporary and store the result
    // with plain auto, which copies; binding it to a reference would leave that dangling once the
    // statement ends.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    FlvTagWriter writer_;
    std::vector<std::uint8_t> bytes_;
};

MediaPacket video(std::int64_t pts, std::int64_t dts, bool key, std::string_view payload) {
    return tavrinel::testing::media_packet(0, pts, dts, 0, key, hex_bytes(payload));
}

// Expected audio has equal pts and dts and is marked as a keyframe, since FLV audio tags carry
// neither a composition offset nor a keyframe flag.
MediaPacket audio(std::int64_t time, std::string_view payload) {
    return tavrinel::testing::media_packet(1, time, time, 0, true, hex_bytes(payload));
}

StreamInfo video_stream(std::string_view config) {
    return tavrinel::testing::video_stream(Codec::H264, 0, kMs, hex_bytes(config));
}

StreamInfo audio_stream(Codec codec, std::string_view config) {
    return tavrinel::testing::audio_stream(codec, 1, kMs, 0, 0, hex_bytes(config));
}

// Builds input for the muxer, setting just these fields and leaving the others at their defaults;
// video() and audio() above build the expected output.
MediaPacket media(std::uint32_t stream, std::int64_t pts, std::int64_t dts, bool key,
                  std::string_view payload) {
    MediaPacket p;
    p.stream_id = stream;
    p.pts = pts;
    p.dts = dts;
    p.keyframe = key;
    p.payload = Bytes::copy_of(hex_bytes(payload));
    return p;
}

TEST(FlvDemuxer, ReadsBackWhatTheMuxerWrote) {
    for (const Codec audio_codec : {Codec::Aac, Codec::Mp3}) {
        SCOPED_TRACE(codec_name(audio_codec));
        FlvMuxer muxer;
        StreamInfo v;
        v.codec_config = Bytes::copy_of(hex_bytes("01 4D 40 1E"));
        StreamInfo a;
        a.kind = StreamKind::Audio;
        a.codec = audio_codec;
        // The config is set for MP3 as well, yet the MP3 round expects an empty one back, because
        // only AAC has a config tag in FLV audio.
        a.codec_config = Bytes::copy_of(hex_bytes("12 10"));
        ASSERT_TRUE(muxer.add_track(v));
        ASSERT_TRUE(muxer.add_track(a));
        std::vector<std::uint8_t> file;
        muxer.write_header(true, true, file);
        // The cases aim at the time fields. FLV stores dts as 24 low bits plus an extension byte,
        // so 0x01020300 splits into 020300 and 01, and pts is stored as a signed offset, here 40,
        // -2 and 4. The empty audio payload must still come back as a packet.
        const MediaPacket packets[] = {
            media(0, 40, 0, true, "00 00 00 02 65 88"),
            media(1, 0, 0, true, "21 1A"),
            media(0, 20, 22, false, "00 00 00 01 41"),  // pts - dts = -2
            media(1, 23, 23, true, ""),
            media(0, 0x01020304, 0x01020300, false, "00 00 00 01 01"),
        };
        for (const MediaPacket& p : packets) ASSERT_TRUE(muxer.push_packet(p, file));

        const ReaderOutput expected = {
            {video(40, 0, true, "00 00 00 02 65 88"), audio(0, "21 1A"),
             video(20, 22, false, "00 00 00 01 41"), audio(23, ""),
             video(0x01020304, 0x01020300, false, "00 00 00 01 01")},
            {video_stream("01 4D 40 1E"),
             audio_stream(audio_codec, audio_codec == Codec::Aac ? "12 10" : "")},
        };
        EXPECT_EQ(read_all_chunkings<FlvDemuxer>(file), expected);
    }
}

TEST(FlvDemuxer, StreamIsDescribedByTheConfigKnownAtItsFirstTag) {
    const auto file = FlvBytes()
                          .tag(FlvTagType::Audio, 0, "AF 01 21")  // raw frame first
                          .tag(FlvTagType::Audio, 0, "AF 00 12 10")
                          .tag(FlvTagType::Video, 0, "17 00 00 00 00 01 64")
                          .tag(FlvTagType::Video, 0, "17 00 00 00 00 01 4D")  // kept, unused
                          .tag(FlvTagType::Audio, 21, "AF 01 22")
                          .bytes();
    // Audio is listed first because its tag came first, and its config is empty because the raw
    // frame preceded the config tag. The video stream is described although it has no packets, and
    // it keeps its first config, 01 64.
    const ReaderOutput expected = {
        {audio(0, "21"), audio(21, "22")},
        {audio_stream(Codec::Aac, ""), video_stream("01 64")},
    };
    EXPECT_EQ(read_all_chunkings<FlvDemuxer>(file), expected);
}

TEST(FlvDemuxer, SkipsTagsThatCarryNoPacket) {
    const auto file = FlvBytes()
                          .tag(FlvTagType::Script, 0, "02 00 0A 6F 6E 4D 65 74 61 44 61 74 61")
                          .tag(FlvTagType::Video, 0, "1C 01 00 00 00 AA")  // CodecID 12
                          .tag(FlvTagType::Video, 0, "17 02 00 00 00")     // end of sequence
                          .tag(FlvTagType::Video, 0, "17 01 00 00")        // under 5 bytes
                          .tag(FlvTagType::Video, 0, "")
                          .tag(FlvTagType::Audio, 0, "BF 01 AA")  // SoundFormat 11
                          .tag(FlvTagType::Audio, 0, "AF 05 AA")  // AACPacketType 5
                          .tag(FlvTagType::Audio, 0, "AF")        // under 2 bytes
                          .tag(FlvTagType::Audio, 0, "")
                          .tag(FlvTagType::Video, 7, "27 01 00 00 00 BB")
                          .bytes();
    // Only the last tag yields a packet. The absence of an audio stream shows that the unsupported
    // and truncated audio tags do not announce one either.
    const ReaderOutput expected = {{video(7, 7, false, "BB")}, {video_stream("")}};
    EXPECT_EQ(read_all_chunkings<FlvDemuxer>(file), expected);
}

TEST(FlvDemuxer, BytesItCannotParseStopThePacketFlowForGood) {
    const auto good = FlvBytes().tag(FlvTagType::Audio, 3, "2F AA").bytes();
    auto bad_signature = good;
    bad_signature[0] = 'G';
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
        std::size_t packets;
        FlvError error;
    };
    // The 0x28 tag is well formed apart from its type: data size 1, an 11-byte tag header, one
    // data byte and a trailing size of 0C, which is 11 + 1. A reader that merely skipped it would
    // return the packet after it, making two instead of one.
    const Case cases[] = {
        {"bad signature", bad_signature, 0, FlvError::bad_signature()},
        // 0x28 is an audio tag with the filter (encryption) bit set.
        {"tag type 0x28 after one packet",
         FlvBytes()
             .tag(FlvTagType::Audio, 3, "2F AA")
             .raw("28 00 00 01 00 00 00 00 00 00 00 AA 00 00 00 0C")
             .tag(FlvTagType::Audio, 4, "2F AA")
             .bytes(),
         1, FlvError::unknown_tag_type(0x28)},
        // Too short to judge until more bytes arrive.
        {"short bad signature", hex_bytes("46 4C 57 01 05 00 00 00"), 0,
         FlvError::bad_signature()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all_chunkings<FlvDemuxer>(c.input).packets.size(), c.packets);

        // The error is reported once, and nothing that follows revives the reader.
        FlvDemuxer reader;
        ASSERT_TRUE(reader.push_bytes(c.input));
        auto error = next_error(reader);
        // The 8-byte input gets here, being one byte short of a file header. The next push
        // completes the header, and the wrong signature is then reported.
        if (!error) {
            ASSERT_TRUE(reader.push_bytes(good));
            error = next_error(reader);
        }
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(reader.stopped());
        // A stopped reader still accepts the push; it just returns no packets from it.
        ASSERT_TRUE(reader.push_bytes(good));
        EXPECT_TRUE(poll_all(reader).empty());
    }
}

TEST(FlvDemuxer, TagsStartWhereTheHeaderDataOffsetSays) {
    // Data offset 12: three bytes of header extension before PreviousTagSize0.
    auto file = hex_bytes("46 4C 56 01 04 00 00 00 0C EE EE EE 00 00 00 00");
    const auto tags = FlvBytes().tag(FlvTagType::Audio, 9, "2F AA").bytes();
    // Drops the 13 bytes that FlvBytes puts in front of its tags, because the hand-written header
    // above already supplies its own. Its offset 0C is the usual 9 plus the three EE bytes.
    file.insert(file.end(), tags.begin() + 13, tags.end());
    const ReaderOutput expected = {{audio(9, "AA")}, {audio_stream(Codec::Mp3, "")}};
    EXPECT_EQ(read_all_chunkings<FlvDemuxer>(file), expected);
}

// The data offset is a 32-bit number from the input: what it covers is dropped as it arrives,
// never held until it is complete.
TEST(FlvDemuxer, HugeDataOffsetIsSkippedWithoutBeingBuffered) {
    FlvDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(hex_bytes("46 4C 56 01 05 FF FF FF FF")));
    // Polling before the big push lets the reader take in the header and learn the offset. The
    // filler is one byte over the limit, so it would be refused if it counted as unread data.
    EXPECT_TRUE(poll_all(reader).empty());
    const std::vector<std::uint8_t> filler(FlvDemuxer::kMaxUnreadBytes + 1);
    EXPECT_TRUE(reader.push_bytes(filler));
    EXPECT_TRUE(poll_all(reader).empty());
    EXPECT_FALSE(reader.stopped());
}

TEST(FlvDemuxer, RefusesInputPastItsLimitAndKeepsWhatItHeld) {
    const auto file = FlvBytes().tag(FlvTagType::Audio, 3, "2F AA").bytes();
    FlvDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(file));
    // Sized so that the bytes already held plus this push come to exactly one byte over the limit.
    const std::vector<std::uint8_t> flood(FlvDemuxer::kMaxUnreadBytes - file.size() + 1);
    const auto refused = reader.push_bytes(flood);
    ASSERT_FALSE(refused);
    // The error carries the total that would have been unread, not the size of the refused push.
    EXPECT_EQ(refused.error(), FlvError::input_limit(FlvDemuxer::kMaxUnreadBytes + 1));

    // The refusal must leave the earlier bytes whole, so the tag pushed first still reads as a
    // packet.
    const auto packets = poll_all(reader);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], audio(3, "AA"));
    // What was read makes room again.
    EXPECT_TRUE(reader.push_bytes(flood));
}

TEST(FlvError, TextOfTheInputLimitRefusal) {
    // The number is 64 x 1048576 + 1, written out so that the text is checked independently of the
    // reader's constant.
    EXPECT_EQ(FlvError::input_limit(67108865).message(),
              "67108865 unread bytes would exceed the FLV reader's input limit; poll before "
              "pushing more");
}

}  // namespace
}  // namespace tavrinel::container::flv
