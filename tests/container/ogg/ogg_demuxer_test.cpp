// The Ogg stream layer: identification, packet timing from the page granule positions, and the
// ffmpeg-made fixtures read as ffprobe reads them.

#include "container/ogg/ogg_demuxer.hpp"

#include <gtest/gtest.h>

#include "container/ogg/ogg_muxer.hpp"
#include "container/ogg/ogg_page_builder.hpp"
#include "container/ogg/ogg_reading_support.hpp"
#include "container/ogg/ogg_stream_identity.hpp"
#include "container/ogg/vorbis_durations.hpp"

namespace tavrinel::container::ogg {
namespace {

using tavrinel::testing::oggwav::hex_bytes;
using tavrinel::testing::oggwav::read_fixture;
using tavrinel::testing::oggwav::recorded_probe;
using tavrinel::testing::oggwav::to_vector;
using tavrinel::testing::poll_all;
using testing::append;
using testing::expect_probe_timing;
using testing::opus_pre_skip;
using testing::packets_page;
using testing::read_ogg;
using testing::ReadStream;

using Bytes8 = std::vector<std::uint8_t>;

// Version 1, 2 channels, pre-skip 312, 48000 Hz, no gain, mapping family 0.
const Bytes8 kOpusHead = hex_bytes("4F 70 75 73 48 65 61 64 01 02 38 01 80 BB 00 00 00 00 00");
// The comment header that follows kOpusHead. The reader identifies no stream from it, yet hands it
// out as an untimed packet once the stream is known, so expected packet lists and counts below
// start with it.
const Bytes8 kOpusTags = hex_bytes("4F 70 75 73 54 61 67 73 00 00 00 00 00 00 00 00");
const Bytes8 kCelt20ms = hex_bytes("F8 FF FE");  // one 20 ms frame
const Bytes8 kSilk60ms = hex_bytes("18 11 22");  // one 60 ms frame
const Bytes8 kCelt2_5ms = hex_bytes("80 33");    // one 2.5 ms frame

// Version 0, 1 channel, 44100 Hz, bitrates 0, block sizes 256 and 2048, framing bit.
const Bytes8 kVorbisIdentification = hex_bytes(
    "01 76 6F 72 62 69 73 00 00 00 00 01 44 AC 00 00 00 00 00 00 00 00 00 00 00 00 00 00 B8 01");

// The Opus headers on their own pages, as a stream begins.
Bytes8 opus_headers(std::uint32_t serial = 1) {
    // Both pages carry the same serial, which ties them to one logical stream, and granule
    // position 0, so the headers take up no time. Only the first has the beginning-of-stream flag.
    // Audio pages appended after these start counting from sample 0.
    Bytes8 bytes = packets_page({kOpusHead}, 0, kBeginningOfStream, serial);
    append(bytes, packets_page({kOpusTags}, 0, 0, serial));
    return bytes;
}

// The part of a MediaPacket the timing tests compare, in samples of the stream's rate: 960 is 20
// ms at 48000 Hz.
struct Timed {
    std::int64_t pts;
    std::int64_t duration;
    friend bool operator==(const Timed&, const Timed&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints times instead
// of raw bytes.
void PrintTo(const Timed& t, std::ostream* os) {
    *os << "{pts " << t.pts << " duration " << t.duration << "}";
}

std::vector<Timed> timing_of(std::span<const MediaPacket> packets) {
    std::vector<Timed> times;
    for (const MediaPacket& packet : packets) times.push_back({packet.pts, packet.duration});
    return times;
}

// The packets polled until the reader reports an error, which must come.
std::size_t poll_all_until_error(OggDemuxer& reader) {
    // The error itself is not counted. An ok poll without a packet means the input ran out first:
    // that is recorded as a failure, and the return keeps the loop from spinning forever.
    // ADD_FAILURE is used because the ASSERT macros can't be used in a function that returns a
    // value.
    for (std::size_t packets = 0;; ++packets) {
        auto polled = reader.poll_packet();
        if (!polled.ok()) return packets;
        if (!polled.value()) {
            ADD_FAILURE() << "no error reported";
            return packets;
        }
    }
}

TEST(OggStreamIdentity, KnowsOpusAndVorbisByTheirIdentificationHeaders) {
    Bytes8 short_opus_head(kOpusHead.begin(), kOpusHead.end() - 1);
    Bytes8 vorbis_rate_0 = kVorbisIdentification;
    // Bytes 12 to 15 hold the little-endian sample rate, after the 7-byte packet signature, the
    // 4-byte version and the channel count. With rate 0 the time base would be 1/0, so the header
    // must be refused although its length and signature are right.
    std::fill_n(vorbis_rate_0.begin() + 12, 4, 0);
    Bytes8 short_vorbis(kVorbisIdentification.begin(), kVorbisIdentification.end() - 1);
    struct Case {
        const char* name;
        Bytes8 packet;
        // nullopt means the packet must not be identified; the rate and channels of such a case
        // are never looked at.
        std::optional<Codec> codec;
        std::uint32_t sample_rate;
        std::uint16_t channels;
    };
    const Case cases[] = {
        {"OpusHead", kOpusHead, Codec::Opus, 48000, 2},
        {"OpusHead one byte short", short_opus_head, std::nullopt, 0, 0},
        {"OpusTags", kOpusTags, std::nullopt, 0, 0},
        {"Vorbis identification header", kVorbisIdentification, Codec::Vorbis, 44100, 1},
        {"Vorbis header with sample rate 0", vorbis_rate_0, std::nullopt, 0, 0},
        {"Vorbis header one byte short", short_vorbis, std::nullopt, 0, 0},
        {"empty packet", {}, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = identify_ogg_stream(c.packet);
        ASSERT_EQ(info.has_value(), c.codec.has_value());
        // The assertion above has already shown that no result was expected here, and the checks
        // below would dereference an empty optional.
        if (!info) continue;
        EXPECT_EQ(info->kind, StreamKind::Audio);
        EXPECT_EQ(info->codec, *c.codec);
        EXPECT_EQ(info->stream_id, 0u);
        EXPECT_EQ(info->sample_rate, c.sample_rate);
        EXPECT_EQ(info->channels, c.channels);
        // One tick is one sample, which is why pts and duration can be compared with sample counts
        // throughout.
        EXPECT_EQ(info->time_base, (TimeBase{1, c.sample_rate}));
        // The codec configuration is the whole identification packet, byte for byte. The rewriting
        // test depends on this when it feeds the configuration back to a muxer as the first
        // packet.
        EXPECT_EQ(to_vector(info->codec_config.span()), c.packet);
    }
}

TEST(OggDemuxer, DropsPacketsUntilAStreamIsIdentified) {
    Bytes8 input = packets_page({hex_bytes("01 02 03")}, 0, kBeginningOfStream);
    {
        // A reader of its own sees just the unknown packet: the push succeeds, but neither a
        // stream nor a packet comes out. The same bytes then stay in front of the real headers
        // below, to show that an unknown start does not prevent a later identification.
        OggDemuxer reader;
        ASSERT_TRUE(reader.push_bytes(input).ok());
        EXPECT_TRUE(reader.streams().empty());
        EXPECT_TRUE(poll_all(reader).empty());
    }
    append(input, opus_headers());
    // The granule position is where the page's last packet ends, so the three packets are placed
    // backwards from 5760: they start at 4800, 3840 and 2880. The stream therefore begins at 2880,
    // not 0.
    append(input, packets_page({kCelt20ms, kCelt20ms, kCelt20ms}, 5760));

    const ReadStream read = read_ogg(input);
    ASSERT_EQ(read.streams.size(), 1u);
    EXPECT_EQ(read.streams[0].codec, Codec::Opus);
    EXPECT_EQ(read.streams[0].config, kOpusHead);
    ASSERT_EQ(read.packets.size(), 4u);
    EXPECT_EQ(to_vector(read.packets[0].payload.span()), kOpusTags);  // the comment header comes out, untimed
    EXPECT_EQ(timing_of(read.packets),
              (std::vector<Timed>{{0, 0}, {2880, 960}, {3840, 960}, {4800, 960}}));
    for (const MediaPacket& packet : read.packets) {
        EXPECT_EQ(packet.dts, packet.pts);
        EXPECT_EQ(packet.stream_id, 0u);
        EXPECT_TRUE(packet.keyframe);
        EXPECT_FALSE(packet.discard);
    }
}

// Each case is a list of audio pages put after the Opus headers. Packet starts are found by
// subtracting durations from the page's granule position: 3960 less 120, 2880 and 960 gives 3840,
// 960 and 0. A last page that ends too early is instead laid out forwards from the previous page's
// end, and the excess is cut from its durations.
TEST(OggDemuxer, StartsEachOpusPacketWhereTheLaterOnesOnItsPageLeaveOff) {
    struct PageOf {
        std::vector<Bytes8> packets;
        std::int64_t granule;
        bool end_of_stream = false;
    };
    struct Case {
        const char* name;
        std::vector<PageOf> pages;
        std::vector<Timed> times;
    };
    // Trimming, traced: the page before ends at 1920 and three packets of 960 would reach 4800,
    // but the last page says 3920. The 880 samples too many come off the final packet, leaving 80.
    // With two packets and an end at 2000, the first keeps 80 and the second keeps 0, though its
    // pts stays at 2880. A last page at 5000 lies beyond its packet's natural end of 1920, so it
    // is a gap and the packet starts at 4040.
    const Case cases[] = {
        {"packets of mixed durations",
         {{{kCelt20ms, kSilk60ms, kCelt2_5ms}, 3960}},
         {{0, 960}, {960, 2880}, {3840, 120}}},
        {"a gap between pages is kept",
         {{{kCelt20ms}, 960}, {{kCelt20ms}, 9000}},
         {{0, 960}, {8040, 960}}},
        {"last page ends before its packets: trimmed",
         {{{kCelt20ms, kCelt20ms}, 1920}, {{kCelt20ms, kCelt20ms, kCelt20ms}, 3920, true}},
         {{0, 960}, {960, 960}, {1920, 960}, {2880, 960}, {3840, 80}}},
        {"trimming can leave a packet nothing",
         {{{kCelt20ms, kCelt20ms}, 1920}, {{kCelt20ms, kCelt20ms}, 2000, true}},
         {{0, 960}, {960, 960}, {1920, 80}, {2880, 0}}},
        {"a stream of one audio page, trimmed",
         {{{kCelt20ms, kCelt20ms, kCelt20ms}, 2500, true}},
         {{0, 960}, {960, 960}, {1920, 580}}},
        {"last page that covers its packets is not trimmed",
         {{{kCelt20ms}, 960}, {{kCelt20ms}, 5000, true}},
         {{0, 960}, {4040, 960}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes8 input = opus_headers();
        for (const PageOf& page : c.pages) {
            append(input,
                   packets_page(page.packets, page.granule, page.end_of_stream ? kEndOfStream : 0));
        }
        const ReadStream read = read_ogg(input);
        // subspan(1) below skips OpusTags and would be undefined on an empty list.
        ASSERT_FALSE(read.packets.empty());
        EXPECT_EQ(timing_of(std::span(read.packets).subspan(1)), c.times);
    }
}

TEST(OggDemuxer, IgnoresPacketsOfOtherLogicalStreams) {
    Bytes8 input = opus_headers(1);
    // Serial 2 begins with a header the reader could identify by itself, so this shows that the
    // first identified stream wins, not merely that unknown data is skipped.
    append(input, packets_page({kVorbisIdentification}, 0, kBeginningOfStream, 2));
    append(input, packets_page({kCelt20ms}, 960, 0, 1));
    // Granule position 500 belongs to the other stream's clock. If it leaked into stream 1, the
    // packet after it would not start at 960.
    append(input, packets_page({hex_bytes("F8 00"), hex_bytes("F8 01")}, 500, 0, 2));
    append(input, packets_page({kCelt20ms}, 1920, kEndOfStream, 1));
    const ReadStream read = read_ogg(input);
    ASSERT_EQ(read.streams.size(), 1u);
    EXPECT_EQ(read.streams[0].codec, Codec::Opus);
    EXPECT_EQ(timing_of(read.packets), (std::vector<Timed>{{0, 0}, {0, 960}, {960, 960}}));
}

TEST(OggDemuxer, ReportsACorruptPageOnceAndStopsForGood) {
    Bytes8 input = opus_headers();
    append(input, packets_page({kCelt20ms}, 960));
    // Taken before the append, so it is the offset of the second audio page's first byte.
    const std::size_t corrupt_page_at = input.size();
    append(input, packets_page({kCelt20ms}, 1920));
    append(input, packets_page({kCelt20ms}, 2880));
    // Flips one bit of the stored checksum; the page's packets are untouched. The page after it is
    // intact, yet its packet must not come out either, because the reader does not look for a new
    // start after an error.
    input[corrupt_page_at + kCrcOffset + 2] ^= 0x40;
    const ReadStream read = read_ogg(input);
    EXPECT_EQ(read.streams.size(), 1u);
    EXPECT_EQ(timing_of(read.packets), (std::vector<Timed>{{0, 0}, {0, 960}}));

    // The packets before the page come out first, then its error, once; later input is dropped.
    OggDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(input).ok());
    // The two are OpusTags and the first audio packet.
    EXPECT_EQ(poll_all_until_error(reader), 2u);
    EXPECT_TRUE(reader.stopped());
    // A stopped reader still accepts bytes without an error, but even well-formed headers bring no
    // packets and no second stream. The stream found before the error stays listed.
    ASSERT_TRUE(reader.push_bytes(opus_headers()).ok());
    EXPECT_TRUE(poll_all(reader).empty());
    EXPECT_EQ(reader.streams().size(), 1u);
}

// Pages of 255 empty packets each: pages are read as packets are polled, so the reader never
// holds more than one page of packets whatever the pages declare.
TEST(OggDemuxer, ReadsPagesOfEmptyPacketsAsTheyArePolled) {
    Bytes8 input = opus_headers();
    constexpr std::size_t kPages = 400;
    for (std::size_t i = 0; i < kPages; ++i) {
        // An empty packet costs one zero entry in the page's segment table, and 255 entries is the
        // most a page can have. 400 such pages thus declare 102000 packets in little input.
        append(input, packets_page(std::vector<Bytes8>(255), 0));
    }
    OggDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(input).ok());
    std::size_t packets = 0;
    for (;;) {
        auto polled = reader.poll_packet();
        ASSERT_TRUE(polled.ok());
        if (!polled.value()) break;
        ++packets;
    }
    EXPECT_EQ(packets, 1 + kPages * 255);  // OpusTags, then the empty packets
    EXPECT_FALSE(reader.stopped());
}

TEST(OggDemuxer, WriterAndReaderRoundTripKeepEveryPts) {
    // dts is set equal to pts because the reader returns it that way and whole packets are
    // compared at the end.
    const auto packet = [](const Bytes8& payload, std::int64_t pts, std::int64_t duration) {
        MediaPacket p;
        p.payload = Bytes::copy_of(payload);
        p.pts = pts;
        p.dts = pts;
        p.duration = duration;
        p.keyframe = true;
        return p;
    };
    // The times hold a gap and a trimmed end. The first audio ends at 3840 and the next packet
    // starts at 10000, so the muxer must carry the jump in its granule positions. The last packet
    // is a 20 ms frame given 500 samples instead of 960, ending the stream at 11580.
    std::vector<MediaPacket> written = {
        packet(kOpusHead, 0, 0),       packet(kOpusTags, 0, 0),
        packet(kCelt20ms, 0, 960),     packet(kSilk60ms, 960, 2880),
        packet(kCelt20ms, 10000, 960), packet(kCelt2_5ms, 10960, 120),
        packet(kCelt20ms, 11080, 500),  // the last one, trimmed
    };
    // Marks the end of the stream to the muxer. The reader shortens durations only on an
    // end-of-stream page, so the final 500 depends on this flag.
    written.back().discard = true;
    OggMuxer muxer(0x5EED);
    for (const MediaPacket& p : written) ASSERT_TRUE(muxer.write_packet(p).ok());

    const ReadStream read = read_ogg(muxer.take_bytes());
    ASSERT_EQ(read.packets.size(), written.size() - 1);
    for (std::size_t i = 0; i < read.packets.size(); ++i) {
        SCOPED_TRACE(i);
        // The identification header becomes the stream's configuration and is not returned as a
        // packet, so packet i read is packet i + 1 written.
        MediaPacket expected = written[i + 1];
        expected.discard = false;  // the end-of-stream mark does not come back as a packet flag
        EXPECT_EQ(read.packets[i], expected);
    }
}

struct OggFixture {
    const char* name;
    const char* file;
    // ffprobe's packet list, recorded beforehand, so the test doesn't run the tool.
    const char* probe;
    Codec codec;
    std::uint32_t sample_rate;
    std::uint16_t channels;
    std::size_t header_packets;  // emitted before the audio: OpusTags; Vorbis comment and setup
};

const OggFixture kOggFixtures[] = {
    {"Opus, 20 ms frames", "ogg/opus_48k_stereo.opus", "ogg/opus_48k_stereo.packets", Codec::Opus,
     48000, 2, 1},
    {"Opus, 60 ms packets of three frames", "ogg/opus_48k_mono_60ms.opus",
     "ogg/opus_48k_mono_60ms.packets", Codec::Opus, 48000, 1, 1},
    {"Vorbis", "ogg/vorbis_44100_stereo.ogg", "ogg/vorbis_44100_stereo.packets", Codec::Vorbis,
     44100, 2, 2},
};

TEST(OggDemuxer, ReadsFfmpegFilesWithThePacketsFfprobeReports) {
    for (const OggFixture& f : kOggFixtures) {
        SCOPED_TRACE(f.name);
        const ReadStream read = read_ogg(read_fixture(f.file));
        ASSERT_EQ(read.streams.size(), 1u);
        EXPECT_EQ(read.streams[0].codec, f.codec);
        EXPECT_EQ(read.streams[0].sample_rate, f.sample_rate);
        EXPECT_EQ(read.streams[0].channels, f.channels);
        // Ensures at least one audio packet remains, which subspan and front() below need.
        ASSERT_GT(read.packets.size(), f.header_packets);
        for (std::size_t i = 0; i < f.header_packets; ++i) EXPECT_EQ(read.packets[i].duration, 0);

        const auto audio = std::span(read.packets).subspan(f.header_packets);
        const bool vorbis = f.codec == Codec::Vorbis;
        const std::int64_t offset = expect_probe_timing(audio, recorded_probe(f.probe), vorbis);
        // ffprobe's origin: minus the pre-skip for Opus, the stream's own for Vorbis.
        EXPECT_EQ(offset, vorbis ? 0 : opus_pre_skip(read.streams[0].config));
        // Whatever origin ffprobe uses, the reader's own audio times start at 0 in these files.
        EXPECT_EQ(audio.front().pts, 0);
    }
}

TEST(OggDemuxer, RewritingAFileKeepsItsPacketsAndTimes) {
    for (const OggFixture& f : kOggFixtures) {
        SCOPED_TRACE(f.name);
        const ReadStream original = read_ogg(read_fixture(f.file));
        ASSERT_FALSE(original.streams.empty());
        OggMuxer muxer(1);
        // The header must be written first, and it has to be taken from the stream's configuration
        // since the packet list doesn't contain it.
        MediaPacket head;
        head.payload = Bytes::copy_of(original.streams[0].config);
        ASSERT_TRUE(muxer.write_packet(head).ok());
        for (std::size_t i = 0; i < original.packets.size(); ++i) {
            const MediaPacket& p = original.packets[i];
            MediaPacket packet;
            packet.payload = p.payload;
            packet.pts = p.pts;
            packet.duration = p.duration;
            // Only the last packet ends the stream; this lets a trimmed final duration survive the
            // second reading.
            packet.discard = i + 1 == original.packets.size();
            ASSERT_TRUE(muxer.write_packet(packet).ok());
        }
        // Compares streams and packets as a whole, header packets included.
        EXPECT_EQ(read_ogg(muxer.take_bytes()), original);
    }
}

TEST(VorbisModeBlockFlags, ReadsAnFfmpegSetupHeaderAndNoCutOfIt) {
    const ReadStream read = read_ogg(read_fixture("ogg/vorbis_44100_stereo.ogg"));
    ASSERT_GE(read.packets.size(), 2u);
    // The identification header is not in the list, so packet 0 is the comment header and packet 1
    // the setup header.
    const Bytes8 setup = to_vector(read.packets[1].payload.span());
    const auto flags = vorbis_mode_block_flags(setup, 2);
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ(*flags, (std::vector<std::uint8_t>{0, 1}));  // libvorbis: a short and a long mode

    // Cut anywhere (a spread of places, and each of the last bytes), it is no setup header.
    std::vector<std::size_t> cuts;
    // A setup of 100 bytes would be cut to 0, 29, 58 and 87 bytes here, then to 99 down to 84
    // below. Length 0 also covers the empty packet.
    for (std::size_t length = 0; length < setup.size(); length += 29) cuts.push_back(length);
    // The second condition keeps the unsigned subtraction from wrapping when the setup is shorter
    // than 16 bytes.
    for (std::size_t back = 1; back <= 16 && back <= setup.size(); ++back) {
        cuts.push_back(setup.size() - back);
    }
    for (const std::size_t length : cuts) {
        EXPECT_FALSE(vorbis_mode_block_flags(std::span(setup).first(length), 2).has_value())
            << length;
    }
    // The complete header is refused too when the channel count is 0.
    EXPECT_FALSE(vorbis_mode_block_flags(setup, 0).has_value());
}

}  // namespace
}  // namespace tavrinel::container::ogg
