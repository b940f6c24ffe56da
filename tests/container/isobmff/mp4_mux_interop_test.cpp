// Fragmented MP4 written from real encoders' streams, read back by ffprobe and decoded by ffmpeg:
// every packet must come back with the times, flags and bytes we pushed, where the placements
// say it lies.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/adts.hpp"
#include "codec/annex_b.hpp"
#include "codec/av1.hpp"
#include "codec/avc.hpp"
#include "codec/hevc.hpp"
#include "container/isobmff/writer/isobmff_muxer.hpp"
#include "container/isobmff/mp4_test_support.hpp"
#include "support/ffprobe.hpp"

namespace tavrinel::container::isobmff {
namespace {

using testing::isobmff_fixture;

// The name and extension pick the files under isobmff/: name.packets lists the packets and
// name.extension holds their bytes end to end. The kind decides how payloads are converted and
// where the configuration comes from.
struct StreamFixture {
    const char* name;
    const char* extension;
    Mp4CodecKind kind;
    const char* codec_name;  // as ffprobe names it
};

constexpr StreamFixture kH264{"h264_bframes", "h264", Mp4CodecKind::Avc, "h264"};
constexpr StreamFixture kHevc{"hevc_bframes", "hevc", Mp4CodecKind::Hevc, "hevc"};
constexpr StreamFixture kAv1{"av1_libaom", "obu", Mp4CodecKind::Av1, "av1"};
constexpr StreamFixture kVp9{"vp9_libvpx", "vp9", Mp4CodecKind::Vp9, "vp9"};
constexpr StreamFixture kAac{"aac_lc_44100", "adts", Mp4CodecKind::Aac, "aac"};
constexpr StreamFixture kOpus{"opus_48000", "opus", Mp4CodecKind::Opus, "opus"};

// Times are in ticks of the owning stream's time base, and dts may be negative.
struct Packet {
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::int64_t duration = 0;
    bool keyframe = false;
    Bytes payload;
};

struct Stream {
    StreamFixture fixture;
    TimeBase time_base;
    std::vector<Packet> packets;
    Bytes config;  // what an encoder hands over beside its packets; empty when none
};

// The bytes the file holds for a pushed payload.
Bytes stored(Mp4CodecKind kind, const Bytes& payload) {
    // expect_packets compares the file against this result, while load uses it to convert units
    // ahead of the push. Kinds without a case are expected in the file byte for byte as pushed.
    switch (kind) {
        case Mp4CodecKind::Avc: return codec::avc_annex_b_to_length_prefixed(payload).payload;
        case Mp4CodecKind::Hevc: return codec::hevc_annex_b_to_length_prefixed(payload).payload;
        case Mp4CodecKind::Aac:
            return codec::adts_header_to_audio_specific_config(payload).payload;
        default: return payload;
    }
}

// With `length_prefixed`, H.264 and HEVC access units are pushed already converted and without a
// configuration, so that the initialisation segment carries the placeholder record and the
// decoder takes the parameter sets from the samples.
Stream load(const StreamFixture& fixture, bool length_prefixed = false) {
    Stream stream{fixture, {}, {}, {}};
    const auto list = isobmff_fixture(std::string(fixture.name) + ".packets");
    const auto payloads = isobmff_fixture(std::string(fixture.name) + "." + fixture.extension);
    std::istringstream lines(std::string(list.begin(), list.end()));
    std::string word;
    // The list opens with the word timebase and two integers; each packet after that is pts, dts,
    // duration, keyframe and size.
    lines >> word >> stream.time_base.num >> stream.time_base.den;
    EXPECT_EQ(word, "timebase");
    std::size_t at = 0;
    // The loop ends at the first packet whose four leading fields cannot be read, which is
    // normally the end of the list. The keyframe field has to be 0 or 1, since a bool extraction
    // fails on other numbers.
    for (Packet p; lines >> p.pts >> p.dts >> p.duration >> p.keyframe;) {
        std::size_t size = 0;
        lines >> size;
        // Comparing with what is left avoids an overflowing sum, and the subtraction cannot wrap
        // because at never passes the end. With 100 bytes and at = 90, a size of 20 exceeds the
        // remaining 10 and stops the load.
        if (size > payloads.size() - at) {
            ADD_FAILURE() << fixture.name << " lists more bytes than it holds";
            break;
        }
        p.payload = Bytes::copy_of(std::span(payloads).subspan(at, size));
        if (length_prefixed) p.payload = stored(fixture.kind, p.payload);
        // Advances by the listed size, not the payload's, because a converted payload may differ
        // in length from its bytes in the fixture.
        at += size;
        stream.packets.push_back(p);
    }
    // Bytes left over mean that the list and the payload file are out of step.
    EXPECT_EQ(at, payloads.size()) << fixture.name;
    // These two kinds read their configuration from a fixture of its own. H.264, HEVC and AAC keep
    // it empty.
    if (fixture.kind == Mp4CodecKind::Vp9 || fixture.kind == Mp4CodecKind::Opus) {
        stream.config = Bytes::copy_of(isobmff_fixture(std::string(fixture.name) + ".config"));
    }
    // AV1 takes its configuration from the sequence header in the first packet, so that packet has
    // to carry one.
    if (fixture.kind == Mp4CodecKind::Av1) {
        const auto av1c = codec::av1_find_sequence_header(stream.packets.at(0).payload);
        EXPECT_TRUE(av1c.has_value());
        if (av1c) stream.config = *av1c;
    }
    return stream;
}

double seconds(std::int64_t t, TimeBase time_base) {
    // Gives tracks with different time bases a common scale: 44100 ticks of 1/44100 and 90000
    // ticks of 1/90000 both become 1.0. Converting before multiplying keeps the product out of
    // integer range limits.
    return static_cast<double>(t) * static_cast<double>(time_base.num) /
           static_cast<double>(time_base.den);
}

struct Written {
    std::vector<std::uint8_t> file;
    std::vector<SamplePlacement> placements;
};

// Every stream as one track (stream id = its index), packets interleaved by decode time, output
// polled after every push.
Written mux(const std::vector<Stream>& streams) {
    IsoBmffMuxer muxer;
    // expect_packets needs one placement per pushed packet, so this is switched on before the
    // first push.
    muxer.enable_placements();
    for (std::uint32_t id = 0; id < streams.size(); ++id) {
        Mp4TrackConfig track;
        track.kind = streams[id].fixture.kind;
        track.stream_id = id;
        track.time_base = streams[id].time_base;
        track.codec_config = streams[id].config;
        // expect_stream looks for the same 64 by 64, so the two must change together.
        if (stream_kind_of(track.kind) == StreamKind::Video) track.width = track.height = 64;
        EXPECT_TRUE(muxer.register_track(track));
    }
    Written out;
    // next[id] is the index of the first packet of that stream not pushed yet.
    std::vector<std::size_t> next(streams.size(), 0);
    for (;;) {
        std::optional<std::uint32_t> earliest;
        for (std::uint32_t id = 0; id < streams.size(); ++id) {
            if (next[id] >= streams[id].packets.size()) continue;
            const auto& p = streams[id].packets[next[id]];
            // The strict comparison lets the lower id win a tie: with video as 0 and audio as 1,
            // both at time 0, video goes first.
            if (!earliest || seconds(p.dts, streams[id].time_base) <
                                 seconds(streams[*earliest].packets[next[*earliest]].dts,
                                         streams[*earliest].time_base)) {
                earliest = id;
            }
        }
        if (!earliest) break;
        const auto& p = streams[*earliest].packets[next[*earliest]++];
        EXPECT_TRUE(muxer.push_sample(
            Sample{p.payload, p.pts, p.dts, p.duration, *earliest, p.keyframe, false}));
        // The same vector takes every poll, so that it ends up as the whole file that placement
        // offsets index into.
        muxer.poll_bytes(out.file);
    }
    // Finishing comes before the last polls, so that whatever it completes is still collected.
    muxer.finish();
    muxer.poll_bytes(out.file);
    muxer.poll_placements(out.placements);
    return out;
}

// The file starts each track's decode times at 0 when its first dts is negative.
std::int64_t shift_of(const Stream& stream) {
    // A first dts of -2 gives 2, so a packet pushed with pts 0 is expected back at 2; a first dts
    // of 5 gives 0 and stays 5. The stream must have at least one packet.
    const std::int64_t first_dts = stream.packets.front().dts;
    return first_dts < 0 ? -first_dts : 0;
}

// The decode times ffprobe reads come from the file's durations; the stream's end adds the
// last sample's own duration.
void expect_stream(const Stream& stream, const std::map<std::string, std::string>& probed) {
    EXPECT_EQ(probed.at("codec_name"), stream.fixture.codec_name);
    // The expected text is built from the denominator alone, so fixtures need a time base with
    // numerator 1.
    EXPECT_EQ(probed.at("time_base"), "1/" + std::to_string(stream.time_base.den));
    const auto& last = stream.packets.back();
    // With a first dts of -2, a last dts of 10 and a last duration of 1, this expects 10 + 2 + 1 =
    // 13.
    EXPECT_EQ(probed.at("duration_ts"),
              std::to_string(last.dts + shift_of(stream) + last.duration));
    if (stream_kind_of(stream.fixture.kind) == StreamKind::Video) {
        EXPECT_EQ(probed.at("width"), "64");
        EXPECT_EQ(probed.at("height"), "64");
    }
}

// Pairs pushed packets, probed packets and placements by position, so each list has to be in push
// order within the stream. The stream must be loaded without length_prefixed, because stored
// converts the payload here.
void expect_packets(const Stream& stream, std::uint32_t id,
                    const std::vector<tavrinel::testing::ProbedPacket>& probed,
                    const Written& written) {
    // Placements of all tracks come in one list; filtering by stream id keeps their order.
    std::vector<SamplePlacement> placements;
    for (const auto& p : written.placements) {
        if (p.stream_id == id) placements.push_back(p);
    }
    // The loop indexes all three lists with one counter, so unequal counts must end the check
    // here.
    ASSERT_EQ(probed.size(), stream.packets.size());
    ASSERT_EQ(placements.size(), stream.packets.size());
    const std::int64_t shift = shift_of(stream);
    for (std::size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "packet " << i);
        const auto& pushed = stream.packets[i];
        const auto& read = probed[i];
        const Bytes bytes = stored(stream.fixture.kind, pushed.payload);
        EXPECT_EQ(read.pts, pushed.pts + shift);
        EXPECT_EQ(read.dts, pushed.dts + shift);
        EXPECT_EQ(read.keyframe(), pushed.keyframe);
        EXPECT_EQ(read.size, bytes.size());
        EXPECT_EQ(read.pos, static_cast<std::int64_t>(placements[i].offset));
        // Placements report the dts as pushed, whereas the times ffprobe reads from the file
        // include the shift.
        EXPECT_EQ(placements[i].dts, pushed.dts);
        EXPECT_EQ(placements[i].size, bytes.size());
        // Must stop the check on failure, since a subspan past the end of the file is undefined.
        ASSERT_LE(placements[i].offset + bytes.size(), written.file.size());
        EXPECT_TRUE(std::ranges::equal(
            std::span(written.file).subspan(placements[i].offset, bytes.size()), bytes.span()));
    }
}

// Each case goes through load, mux, ffprobe and a full ffmpeg decode, first with video alone and
// then with an audio track interleaved.
TEST(Mp4MuxInterop, FfprobeReadsBackEveryPacketAndFfmpegDecodesCleanly) {
    struct Case {
        const char* name;
        std::vector<StreamFixture> streams;
    };
    const Case cases[] = {
        {"h264", {kH264}},
        {"hevc", {kHevc}},
        {"av1", {kAv1}},
        {"vp9", {kVp9}},
        {"h264_aac", {kH264, kAac}},
        {"hevc_aac", {kHevc, kAac}},
        {"av1_opus", {kAv1, kOpus}},
        {"vp9_opus", {kVp9, kOpus}},
    };
    tavrinel::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Stream> streams;
        for (const auto& fixture : c.streams) streams.push_back(load(fixture));
        const Written written = mux(streams);
        const auto file = dir.write(std::string(c.name) + ".mp4", written.file);

        // ffprobe's packets are grouped by stream index; appending keeps each stream's own order.
        std::map<int, std::vector<tavrinel::testing::ProbedPacket>> by_stream;
        for (const auto& packet : tavrinel::testing::probe_packets(file)) {
            by_stream[packet.stream_index].push_back(packet);
        }
        ASSERT_EQ(by_stream.size(), streams.size());
        const auto probed_streams = tavrinel::testing::probe_entries(
            file, "stream=index,codec_name,time_base,duration_ts,width,height", "index");
        ASSERT_EQ(probed_streams.size(), streams.size());
        // The id serves as stream id, ffprobe index and position in probed_streams, which holds
        // only while tracks appear in the file in the order mux registers them.
        for (std::uint32_t id = 0; id < streams.size(); ++id) {
            SCOPED_TRACE(streams[id].fixture.name);
            expect_stream(streams[id], probed_streams[id]);
            expect_packets(streams[id], id, by_stream[static_cast<int>(id)], written);
        }
        // An empty string means that ffmpeg had nothing to report while decoding.
        EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(file), "");
    }
}

TEST(Mp4MuxInterop, LengthPrefixedVideoWithoutAConfigurationDecodesFromInBandParameterSets) {
    struct Case {
        StreamFixture fixture;
        const char* config_box;
    };
    const Case cases[] = {{kH264, "moov/trak/mdia/minf/stbl/stsd/avc1/avcC"},
                          {kHevc, "moov/trak/mdia/minf/stbl/stsd/hvc1/hvcC"}};
    tavrinel::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture.name);
        // Passing true pushes converted units with an empty configuration, leaving the samples as
        // the decoder's only source of parameter sets.
        const Written written = mux({load(c.fixture, true)});
        const auto config = testing::find_box(written.file, c.config_box);
        ASSERT_FALSE(config.bytes.empty());
        // Eight bytes of box header plus the record: 19 in total for avcC and 31 for hvcC. The
        // exact size shows that no parameter sets were added to the placeholder, so the decode
        // below really tests the in-band ones.
        EXPECT_EQ(config.bytes.size(), c.fixture.kind == Mp4CodecKind::Avc ? 8u + 11u : 8u + 23u);
        const auto file = dir.write(std::string(c.fixture.name) + ".mp4", written.file);
        EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(file), "");
    }
}

}  // namespace
}  // namespace tavrinel::container::isobmff
