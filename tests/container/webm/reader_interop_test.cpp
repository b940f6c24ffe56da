// The WebM reader against ffprobe on files ffmpeg and mkvmerge made (tests/fixtures/webm): every
// packet's stream, timecode, duration, keyframe flag and bytes, and every track's description.
// Frames of tracks the reader describes as no stream (AC-3, subtitles) are dropped.
// Linux only, as the tool is.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "container/webm/webm_demuxer.hpp"
#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "support/chunked_push.hpp"
#include "support/ffprobe.hpp"
#include "support/ffprobe_packet_data.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::container::webm {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
namespace probe = tavrinel::testing;

struct Fixture {
    const char* name;
    // ffprobe gives Opus packets their time less the track's CodecDelay (6.5 ms, rounded to 7
    // units of 1 ms), and the whole frame's duration where the file's BlockDuration is the
    // trimmed one; the file's values are the ones to compare.
    int opus_stream = -1;
    std::int64_t opus_delay = 0;
    bool laced = false;         // the file holds laced blocks of a described stream
    bool block_groups = false;  // the file holds BlockGroups with ReferenceBlocks and durations
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

const Fixture kFixtures[] = {
    {"vp9_opus.webm", 1, 7},
    {"av1_vorbis.mkv"},
    {"vorbis_xiph_lacing.mka", -1, 0, true},
    {"aac_ebml_lacing.mka", -1, 0, true},
    {"ac3_fixed_lacing.mka"},  // AC-3 is no stream of ours: its laced frames are dropped
    {"vp9_opus_blockgroups.mkv", 1, 7, true, true},
    {"vp9_opus_live.webm", 1, 7},
};

struct Read {
    std::vector<MediaPacket> packets;
    std::vector<WebMTrack> tracks;
    std::vector<StreamInfo> streams;
    bool stopped = false;
    bool operator==(const Read&) const = default;
};

Read read_fixture(const Bytes8& bytes) {
    return probe::expect_chunking_invariant([&](std::size_t chunk) {
        WebMDemuxer reader;
        Read out;
        probe::push_in_chunks(bytes, chunk, [&](auto piece) {
            ASSERT_TRUE(reader.push_bytes(piece).ok());
            for (auto p = reader.poll_packet(); p.ok() && *p; p = reader.poll_packet()) out.packets.push_back(**p);
        });
        out.tracks.assign(reader.tracks().begin(), reader.tracks().end());
        out.streams = reader.streams();
        out.stopped = reader.stopped();
        return out;
    });
}

std::optional<std::int64_t> entry(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.empty() || it->second == "N/A") return std::nullopt;
    return std::stoll(it->second);
}

class WebMReaderInterop : public ::testing::TestWithParam<Fixture> {};

TEST_P(WebMReaderInterop, TracksMatchFfprobe) {
    const Fixture& f = GetParam();
    const std::string path = tavrinel::testing::fixture_path(std::string("webm/") + f.name);
    const Read ours = read_fixture(probe::read_file(path));
    const auto streams = probe::probe_entries(path, "stream=index,width,height,sample_rate,channels,extradata_size", "index");
    ASSERT_EQ(ours.tracks.size(), streams.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        const WebMTrack& t = ours.tracks[i];
        if (t.track_type == kTrackTypeVideo) {
            EXPECT_EQ(entry(streams[i], "width"), t.pixel_width);
            EXPECT_EQ(entry(streams[i], "height"), t.pixel_height);
        } else if (t.track_type == kTrackTypeAudio) {
            EXPECT_EQ(entry(streams[i], "sample_rate"), static_cast<std::int64_t>(t.sampling_frequency));
            EXPECT_EQ(entry(streams[i], "channels"), t.channels);
            // Audio configurations (OpusHead, Vorbis headers, AudioSpecificConfig) are kept.
            const std::size_t private_size = t.codec_private ? t.codec_private->size() : 0;
            EXPECT_EQ(entry(streams[i], "extradata_size").value_or(0), static_cast<std::int64_t>(private_size));
        } else {
            EXPECT_EQ(t.track_type, 17);  // subtitles
        }
    }
}

TEST_P(WebMReaderInterop, PacketsMatchFfprobe) {
    const Fixture& f = GetParam();
    const std::string path = tavrinel::testing::fixture_path(std::string("webm/") + f.name);
    const Read ours = read_fixture(probe::read_file(path));
    EXPECT_FALSE(ours.stopped);
    const auto probed = probe::probe_packets(path);
    const auto probed_data = probe::probe_packet_data(path);
    ASSERT_EQ(probed.size(), probed_data.size());

    // ffprobe's packets per stream, in order; its stream is a track in TrackEntry order. Only the
    // tracks described as streams hand out packets.
    std::map<std::uint64_t, int> stream_of;
    for (std::size_t i = 0; i < ours.tracks.size(); ++i) {
        const auto id = static_cast<std::uint32_t>(ours.tracks[i].track_number);
        for (const StreamInfo& s : ours.streams) {
            if (s.stream_id == id) stream_of.emplace(id, static_cast<int>(i));
        }
    }
    std::map<int, std::vector<std::size_t>> theirs;
    std::size_t described_packets = 0;
    for (std::size_t i = 0; i < probed.size(); ++i) {
        theirs[probed[i].stream_index].push_back(i);
        for (const auto& [id, index] : stream_of) described_packets += index == probed[i].stream_index ? 1 : 0;
    }
    ASSERT_EQ(ours.packets.size(), described_packets);
    std::map<int, std::size_t> next;
    std::map<int, std::int64_t> last_timecode;

    bool saw_lace = false, saw_reference = false, saw_duration = false;
    for (const MediaPacket& p : ours.packets) {
        EXPECT_EQ(p.pts, p.dts);
        const int stream = stream_of.at(p.stream_id);
        const std::size_t n = next[stream]++;
        ASSERT_LT(n, theirs[stream].size());
        const std::size_t at = theirs[stream][n];
        const probe::ProbedPacket& their = probed[at];
        SCOPED_TRACE(::testing::Message() << "stream " << stream << " packet " << n);
        EXPECT_EQ(Bytes8(p.payload.span().begin(), p.payload.span().end()), probed_data[at].data);
        EXPECT_EQ(p.keyframe, their.keyframe());
        // Frames of one block share its position; ffprobe spreads laced frames' times over the
        // block, so only the first carries the block's own time.
        const bool first_of_block = n == 0 || probed[theirs[stream][n - 1]].pos != their.pos;
        const bool last_of_block = n + 1 == theirs[stream].size() || probed[theirs[stream][n + 1]].pos != their.pos;
        saw_lace |= !first_of_block;
        if (first_of_block) {
            const std::int64_t delay = stream == f.opus_stream ? f.opus_delay : 0;
            EXPECT_EQ(p.pts, their.pts.value_or(-1) + delay);
            saw_duration |= p.duration != 0;
            if (p.duration != 0 && last_of_block && stream != f.opus_stream) {
                EXPECT_EQ(p.duration, their.duration);
            }
        } else {
            EXPECT_EQ(p.pts, last_timecode[stream]);
        }
        last_timecode[stream] = p.pts;
        saw_reference |= !p.keyframe;
    }
    EXPECT_EQ(saw_lace, f.laced);
    if (f.block_groups) {
        EXPECT_TRUE(saw_reference);
        EXPECT_TRUE(saw_duration);
    }
}

std::string test_name(const ::testing::TestParamInfo<Fixture>& fixture) {
    std::string name = fixture.param.name;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WebMReaderInterop, ::testing::ValuesIn(kFixtures), test_name);

}  // namespace
}  // namespace tavrinel::container::webm
