// Files written through the generic muxer exports from real encoders' streams, read back by the
// outside tools: WebM by mkvmerge, mkvinfo and ffprobe, fragmented MP4 by ffprobe and ffmpeg.
// Every packet must come back with the times, keyframe flags and sizes we pushed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "codec/adts.hpp"
#include "codec/av1.hpp"
#include "codec/avc.hpp"
#include "container/isobmff/mp4_test_support.hpp"
#include "core/media_packet.hpp"
#include "support/ffprobe.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::container {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using isobmff::testing::isobmff_fixture;
namespace probe = tavrinel::testing;

// One encoded stream on disk and the names the outside tools give its codec. load() builds the
// file names from `name`: ".packets" for the times, "." plus `extension` for the payload bytes,
// ".config" for the codec configuration. The H.264 and AAC entries leave codec_id empty because
// only the MP4 test uses them.
struct Fixture {
    const char* name;
    const char* extension;
    std::uint32_t codec;
    bool video;
    const char* ffprobe_name;
    const char* codec_id;  // WebM
};

constexpr Fixture kVp9{"vp9_libvpx", "vp9", TAVRINEL_CODEC_VP9, true, "vp9", "V_VP9"};
constexpr Fixture kAv1{"av1_libaom", "obu", TAVRINEL_CODEC_AV1, true, "av1", "V_AV1"};
constexpr Fixture kOpus{"opus_48000", "opus", TAVRINEL_CODEC_OPUS, false, "opus", "A_OPUS"};
constexpr Fixture kH264{"h264_bframes", "h264", TAVRINEL_CODEC_H264, true, "h264", ""};
constexpr Fixture kAac{"aac_lc_44100", "adts", TAVRINEL_CODEC_AAC, false, "aac", ""};

// A loaded fixture. `num`/`den` is the length of one time unit in seconds, so a time t stands for
// t * num / den seconds; the packets stay in the order of the list file, which is also the order
// they are pushed in.
struct Stream {
    Fixture fixture;
    std::uint64_t num = 1;
    std::uint32_t den = 1;
    std::vector<MediaPacket> packets;
    Bytes8 config;
};

// The list file holds one leading word, num and den, then five values per packet: pts, dts,
// duration, keyframe and size. The payload file is those packets back to back with nothing between
// them, so the sizes alone say where one ends.
Stream load(const Fixture& fixture, bool webm) {
    Stream s{fixture, 1, 1, {}, {}};
    const auto list = isobmff_fixture(std::string(fixture.name) + ".packets");
    const auto payloads = isobmff_fixture(std::string(fixture.name) + "." + fixture.extension);
    std::istringstream lines(std::string(list.begin(), list.end()));
    std::string word;
    lines >> word >> s.num >> s.den;
    std::size_t at = 0;
    // One packet object serves the whole loop, which is sound because every field read here is
    // overwritten before the object is copied into the list. The loop ends when a number can no
    // longer be read.
    for (MediaPacket p; lines >> p.pts >> p.dts >> p.duration >> p.keyframe;) {
        std::size_t size = 0;
        lines >> size;
        // `at` never passes the end, so the subtraction cannot wrap, while at + size could. With
        // 100 bytes held and at = 90, a size of 11 is refused and a size of 10 is taken.
        if (size > payloads.size() - at) {
            ADD_FAILURE() << fixture.name << " lists more bytes than it holds";
            break;
        }
        // The payload is copied because `payloads` is local and is gone once load() returns.
        p.payload = Bytes::copy_of(std::span(payloads).subspan(at, size));
        at += size;
        s.packets.push_back(p);
    }
    // The Opus encoder's pre-skip start (-312) stays: WebM blocks carry times before 0.
    if (fixture.codec == TAVRINEL_CODEC_OPUS || (!webm && fixture.codec == TAVRINEL_CODEC_VP9)) {
        // VP9 gets its configuration for MP4 only. A stream without one keeps an empty vector,
        // which mux() passes on as a null pointer and length 0.
        s.config = isobmff_fixture(std::string(fixture.name) + ".config");
    }
    if (fixture.codec == TAVRINEL_CODEC_AV1) {
        // AV1 has no ".config" file: its configuration is the sequence header found in the first
        // packet, so the list must hold at least one packet. If none is found, the configuration
        // stays empty.
        const auto av1c = codec::av1_find_sequence_header(s.packets.front().payload);
        if (av1c) s.config.assign(av1c->span().begin(), av1c->span().end());
    }
    return s;
}

// Puts times of streams with different time bases on one scale, so that mux() can compare them.
// With num 1 and den 48000, t = 960 gives 0.02.
double seconds(const Stream& s, std::int64_t t) {
    return static_cast<double>(t) * static_cast<double>(s.num) / static_cast<double>(s.den);
}

struct Written {
    Bytes8 file;
    std::vector<TavrinelPlacement> placements;
};

// Stream k is registered with stream id k + 1 (WebM has no TrackNumber 0); packets go in by
// decode time and the output is polled after every push.
Written mux(TavrinelMuxer* muxer, const std::vector<Stream>& streams) {
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const Stream& s = streams[k];
        const auto id = static_cast<std::uint32_t>(k + 1);
        if (s.fixture.video) {
            // Value-initialised, so the fields not set below reach the C interface as zero.
            TavrinelVideoTrackConfig c{};
            c.stream_id = id;
            c.codec = s.fixture.codec;
            c.timebase.num = s.num;
            c.timebase.den = s.den;
            // The pictures are 64 by 64, and the WebM test expects ffprobe to report that width.
            c.width = c.height = 64;
            c.codec_config = s.config.empty() ? nullptr : s.config.data();
            c.codec_config_len = s.config.size();
            EXPECT_EQ(tavrinel_muxer_add_video_track(muxer, &c), 0);
        } else {
            TavrinelAudioTrackConfig c{};
            c.stream_id = id;
            c.codec = s.fixture.codec;
            c.timebase.num = s.num;
            c.timebase.den = s.den;
            c.sample_rate = s.fixture.codec == TAVRINEL_CODEC_OPUS ? 48000 : 44100;
            c.channels = 2;
            c.codec_config = s.config.empty() ? nullptr : s.config.data();
            c.codec_config_len = s.config.size();
            EXPECT_EQ(tavrinel_muxer_add_audio_track(muxer, &c), 0);
        }
    }
    // Every track is registered before begin, and packets are pushed only after it.
    EXPECT_EQ(tavrinel_muxer_begin(muxer), 0);
    Written out;
    // The polled buffer belongs to the caller and goes back through tavrinel_buffer_free with the
    // length it came with. A poll that yields no bytes appends an empty range.
    const auto drain = [&] {
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(tavrinel_muxer_poll_bytes(muxer, &data, &len), 0);
        out.file.insert(out.file.end(), data, data + len);
        tavrinel_buffer_free(data, len);
    };
    std::vector<std::size_t> next(streams.size(), 0);
    // A merge by decode time: each round takes the packet with the smallest dts among the streams'
    // next ones, until no stream has any left. A stream whose first dts is -312 therefore goes
    // ahead of one starting at 0.
    for (;;) {
        std::optional<std::size_t> earliest;
        for (std::size_t k = 0; k < streams.size(); ++k) {
            if (next[k] >= streams[k].packets.size()) continue;
            // The comparison is strict, so on equal times the stream registered first goes first
            // and the interleaving is the same on each run.
            if (!earliest ||
                seconds(streams[k], streams[k].packets[next[k]].dts) <
                    seconds(streams[*earliest], streams[*earliest].packets[next[*earliest]].dts)) {
                earliest = k;
            }
        }
        if (!earliest) break;
        const MediaPacket& p = streams[*earliest].packets[next[*earliest]++];
        TavrinelPacket record{};
        record.stream_id = static_cast<std::uint32_t>(*earliest + 1);
        record.pts = p.pts;
        record.dts = p.dts;
        record.duration = p.duration;
        record.keyframe = p.keyframe ? 1 : 0;
        // The record points into the stream's own payload, which outlives the push.
        record.data = p.payload.data();
        record.len = p.payload.size();
        EXPECT_EQ(tavrinel_muxer_push_packet(muxer, &record), 0);
        drain();
    }
    EXPECT_EQ(tavrinel_muxer_flush(muxer), 0);
    // Bytes released by the flush need one more poll; without it the end of the file would be
    // missing.
    drain();
    TavrinelPlacement* placements = nullptr;
    std::size_t count = 0;
    // A muxer that refuses this call leaves the list empty, which is no failure here: the MP4 test
    // checks the count itself and the WebM test does not look at it.
    if (tavrinel_muxer_poll_placements(muxer, &placements, &count) == 0) {
        out.placements.assign(placements, placements + count);
        tavrinel_placements_free(placements, count);
    }
    // mux() takes over the muxer it is given, so callers pass a fresh one and must not use it
    // afterwards.
    tavrinel_muxer_close(muxer);
    return out;
}

// The nearest millisecond, halves upward.
std::int64_t milliseconds(const Stream& s, std::int64_t t) {
    // Floor after adding a half differs from std::round below 0. With num 1 and den 48000, -312 is
    // -6.5 ms, which becomes -6 here; std::round would give -7.
    const long double exact = static_cast<long double>(t) * s.num * 1000 / s.den;
    return static_cast<std::int64_t>(std::floor(exact + 0.5L));
}

// The file interleaves its streams. Grouping by index keeps the file order within a stream, so
// entry i can be compared with the i-th packet pushed for it.
std::map<int, std::vector<probe::ProbedPacket>> probe_by_stream(const std::filesystem::path& f) {
    std::map<int, std::vector<probe::ProbedPacket>> by_stream;
    for (const auto& packet : probe::probe_packets(f))
        by_stream[packet.stream_index].push_back(packet);
    return by_stream;
}

// Both tools are compared with the pushed packets rather than with each other, so an error they
// share still shows. Times are compared in whole milliseconds, the unit the tools report for these
// files.
TEST(WebMMuxInterop, FfprobeAndMkvtoolnixReadBackEveryPacket) {
    struct Case {
        const char* name;
        std::vector<Fixture> streams;
    };
    const Case cases[] = {{"vp9_opus", {kVp9, kOpus}}, {"av1_opus", {kAv1, kOpus}}};
    probe::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Stream> streams;
        for (const auto& f : c.streams) streams.push_back(load(f, true));
        const Written written = mux(tavrinel_muxer_create_for_format(1), streams);
        const auto file = dir.write(std::string(c.name) + ".webm", written.file);

        // mkvmerge recognises and supports the file and names every track's codec.
        const auto identified = probe::run_command("mkvmerge -J '" + file.string() + "'");
        EXPECT_EQ(identified.exit_code, 0) << identified.output;
        EXPECT_NE(identified.output.find("\"recognized\": true"), std::string::npos);
        EXPECT_NE(identified.output.find("\"supported\": true"), std::string::npos);
        for (const Stream& s : streams) {
            EXPECT_NE(
                identified.output.find(std::string("\"codec_id\": \"") + s.fixture.codec_id + "\""),
                std::string::npos)
                << identified.output;
        }

        // mkvinfo's summary lists every frame with its track, timestamp and size.
        const auto info = probe::run_command("mkvinfo -s '" + file.string() + "' 2>&1");
        EXPECT_EQ(info.exit_code, 0) << info.output;
        // The groups are frame kind, track, sign, hours, minutes, seconds, fraction and size. The
        // fraction is added below as a count of nanoseconds, which relies on it having nine
        // digits.
        const std::regex frame_line(
            R"(^(\w) frame, track (\d+), timestamp (-?)(\d+):(\d+):(\d+)\.(\d+), size (\d+))");
        std::map<int, std::vector<std::pair<std::int64_t, std::size_t>>> frames;
        std::istringstream lines(info.output);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, frame_line)) continue;
            // A frame before 0 (the Opus start) is listed with a minus sign.
            const std::int64_t ns =
                ((std::stoll(m[4]) * 60 + std::stoll(m[5])) * 60 + std::stoll(m[6])) *
                    1'000'000'000 +
                std::stoll(m[7]);
            // The sign is applied to the whole time, after the parts are summed. For example
            // 00:00:01.033000000 is 1,033,000,000 ns and is stored as 1033.
            frames[std::stoi(m[2])].push_back({(m[3] == "-" ? -ns : ns) / 1'000'000, std::stoul(m[8])});
        }

        const auto probed = probe_by_stream(file);
        // Fatal on a mismatch, because the loop below looks up every index with at().
        ASSERT_EQ(probed.size(), streams.size());
        for (std::size_t k = 0; k < streams.size(); ++k) {
            const Stream& s = streams[k];
            SCOPED_TRACE(s.fixture.name);
            const auto& read = probed.at(static_cast<int>(k));
            // ffprobe counts streams from 0, while mkvinfo shows the track numbers, which start at
            // 1. A track it did not list gives an empty vector here, so the size check reports it.
            const auto& listed = frames[static_cast<int>(k + 1)];
            ASSERT_EQ(read.size(), s.packets.size());
            ASSERT_EQ(listed.size(), s.packets.size()) << info.output;
            for (std::size_t i = 0; i < read.size(); ++i) {
                SCOPED_TRACE(i);
                const MediaPacket& pushed = s.packets[i];
                EXPECT_EQ(read[i].pts, milliseconds(s, pushed.pts));
                EXPECT_EQ(read[i].keyframe(), pushed.keyframe);
                EXPECT_EQ(read[i].size, pushed.payload.size());
                EXPECT_EQ(listed[i].first, milliseconds(s, pushed.pts));
                EXPECT_EQ(listed[i].second, pushed.payload.size());
            }
        }
        const auto probed_streams =
            probe::probe_entries(file, "stream=index,codec_name,width,height", "index");
        ASSERT_EQ(probed_streams.size(), streams.size());
        for (std::size_t k = 0; k < streams.size(); ++k) {
            EXPECT_EQ(probed_streams[k].at("codec_name"), streams[k].fixture.ffprobe_name);
            if (streams[k].fixture.video) {
                EXPECT_EQ(probed_streams[k].at("width"), "64");
            }
        }
        // ffmpeg decodes the file as well, and any message it prints fails the test.
        EXPECT_EQ(probe::ffmpeg_decode_messages(file), "");
    }
}

// The bytes the MP4 file holds for a pushed payload.
std::size_t stored_size(const Stream& s, const MediaPacket& p) {
    // The two converted codecs change size on the way in: H.264 start codes become length
    // prefixes, and AAC frames lose their ADTS header. The others are stored as pushed.
    switch (s.fixture.codec) {
        case TAVRINEL_CODEC_H264:
            return codec::avc_annex_b_to_length_prefixed(p.payload).payload.size();
        case TAVRINEL_CODEC_AAC:
            return codec::adts_header_to_audio_specific_config(p.payload).payload.size();
        default: return p.payload.size();
    }
}

// Three accounts of each packet must agree: what was pushed, what ffprobe reads, and what the
// muxer's placements claim about its offset and size.
TEST(Mp4MuxExportsInterop, FfprobeReadsBackEveryPacketWherePlacementsSay) {
    struct Case {
        const char* name;
        std::vector<Fixture> streams;
    };
    const Case cases[] = {
        {"vp9_opus", {kVp9, kOpus}}, {"av1_opus", {kAv1, kOpus}}, {"h264_aac", {kH264, kAac}}};
    probe::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Stream> streams;
        for (const auto& f : c.streams) streams.push_back(load(f, false));
        const Written written = mux(tavrinel_muxer_create_with_placements(), streams);
        const auto file = dir.write(std::string(c.name) + ".mp4", written.file);
        const auto probed = probe_by_stream(file);
        ASSERT_EQ(probed.size(), streams.size());
        for (std::size_t k = 0; k < streams.size(); ++k) {
            const Stream& s = streams[k];
            SCOPED_TRACE(s.fixture.name);
            std::vector<TavrinelPlacement> placements;
            for (const auto& p : written.placements) {
                // Placements of all streams arrive in one list. Filtering by id keeps their order,
                // so entry i belongs to packet i of this stream.
                if (p.stream_id == k + 1) placements.push_back(p);
            }
            const auto& read = probed.at(static_cast<int>(k));
            ASSERT_EQ(read.size(), s.packets.size());
            ASSERT_EQ(placements.size(), s.packets.size());
            // A stream that starts before 0 is read back moved up so that its first decode time is
            // 0. With a first dts of -312 the shift is 312, and a pts of 648 reads as 960. A
            // stream starting at 0 or later is not moved.
            const std::int64_t shift = s.packets.front().dts < 0 ? -s.packets.front().dts : 0;
            for (std::size_t i = 0; i < read.size(); ++i) {
                SCOPED_TRACE(i);
                const MediaPacket& pushed = s.packets[i];
                EXPECT_EQ(read[i].pts, pushed.pts + shift);
                EXPECT_EQ(read[i].dts, pushed.dts + shift);
                EXPECT_EQ(read[i].keyframe(), pushed.keyframe);
                EXPECT_EQ(read[i].size, stored_size(s, pushed));
                // The placement offset counts from the start of the whole file, as ffprobe's
                // position does.
                EXPECT_EQ(read[i].pos, static_cast<std::int64_t>(placements[i].offset));
                // Placements keep the dts as pushed, without the shift seen in the file.
                EXPECT_EQ(placements[i].dts, pushed.dts);
                EXPECT_EQ(placements[i].size, stored_size(s, pushed));
            }
        }
        EXPECT_EQ(probe::ffmpeg_decode_messages(file), "");
    }
}

}  // namespace
}  // namespace tavrinel::container
