// A replay clip cut from the middle of real encoders' streams, written by the fragmented MP4
// writer and read back by ffprobe and ffmpeg: the file must open at a keyframe decoding at 0.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "container/isobmff/writer/isobmff_muxer.hpp"
#include "container/isobmff/mp4_test_support.hpp"
#include "container/replay/clip_cut.hpp"
#include "container/replay/replay_ring.hpp"
#include "support/ffprobe.hpp"

namespace tavrinel::container::replay {
namespace {

using isobmff::IsoBmffMuxer;
using isobmff::Mp4TrackConfig;
using isobmff::Sample;
using isobmff::testing::isobmff_fixture;

struct Stream {
    TimeBase time_base;
    std::vector<MediaPacket> packets;
};

// A fixture's packets in its own time base: "timebase num den", then "pts dts duration key size"
// a line, the payloads laid end to end in the stream file.
Stream load(const std::string& name, const std::string& extension, std::uint32_t stream_id) {
    Stream stream;
    const auto list = isobmff_fixture(name + ".packets");
    const auto payloads = isobmff_fixture(name + "." + extension);
    std::istringstream lines(std::string(list.begin(), list.end()));
    std::string word;
    lines >> word >> stream.time_base.num >> stream.time_base.den;
    std::size_t at = 0;
    std::size_t size = 0;
    for (MediaPacket p; lines >> p.pts >> p.dts >> p.duration >> p.keyframe >> size;) {
        p.stream_id = stream_id;
        p.payload = Bytes::copy_of(std::span(payloads).subspan(at, size));
        at += size;
        stream.packets.push_back(p);
    }
    EXPECT_EQ(at, payloads.size()) << name;
    return stream;
}

TEST(ReplayClipInterop, ClipFromMidStreamOpensAtAKeyframeDecodingAtZero) {
    // H.264 with B-frames (keyframes at dts -1024 and 2048 of 1/12800) and AAC beside it.
    const std::vector<Stream> streams = {load("h264_bframes", "h264", 0),
                                         load("aac_lc_44100", "adts", 1)};
    const TimeBase video_tb = streams[0].time_base;

    // 200 ms of history: the first keyframe group is gone before the video ends.
    auto ring = ReplayRing::create({0, video_tb, window_from_ms(200), {}, ReplayMode::InMemory});
    ASSERT_TRUE(ring);
    ASSERT_TRUE(ring->add_stream(1, streams[1].time_base));
    // Pushed in decode order across the streams, as a capture loop would.
    std::vector<std::size_t> next(streams.size(), 0);
    const auto next_ns = [&](std::size_t s) {
        return ts_to_ns(streams[s].packets[next[s]].dts, streams[s].time_base.num,
                        streams[s].time_base.den);
    };
    for (;;) {
        std::optional<std::size_t> earliest;
        for (std::size_t s = 0; s < streams.size(); ++s) {
            if (next[s] < streams[s].packets.size() &&
                (!earliest || next_ns(s) < next_ns(*earliest))) {
                earliest = s;
            }
        }
        if (!earliest) break;
        ASSERT_TRUE(ring->push(ReplayPacket(streams[*earliest].packets[next[*earliest]++])));
    }
    // The first group was evicted: the clip cannot start at the stream's first packet.
    ASSERT_EQ(ring->anchors().size(), 1u);
    ASSERT_EQ(ring->anchors().front().dts, 2048);

    const auto clip = cut_clip(*ring, 250);
    ASSERT_TRUE(clip);

    IsoBmffMuxer muxer;
    for (std::uint32_t id = 0; id < streams.size(); ++id) {
        Mp4TrackConfig track;
        track.kind = id == 0 ? Mp4CodecKind::Avc : Mp4CodecKind::Aac;
        track.stream_id = id;
        track.time_base = streams[id].time_base;
        if (id == 0) track.width = track.height = 64;
        ASSERT_TRUE(muxer.register_track(track));
    }
    std::vector<std::uint8_t> bytes;
    std::map<std::uint32_t, std::vector<MediaPacket>> pushed;
    for (const ReplayPacket& r : clip->packets()) {
        const MediaPacket& p = r.packet;
        ASSERT_TRUE(muxer.push_sample(
            Sample{p.payload, p.pts, p.dts, p.duration, p.stream_id, p.keyframe, false}));
        muxer.poll_bytes(bytes);
        pushed[p.stream_id].push_back(p);
    }
    muxer.finish();
    muxer.poll_bytes(bytes);

    tavrinel::testing::TempDir dir;
    const auto file = dir.write("clip.mp4", bytes);
    std::map<int, std::vector<tavrinel::testing::ProbedPacket>> probed;
    for (const auto& packet : tavrinel::testing::probe_packets(file)) {
        probed[packet.stream_index].push_back(packet);
    }
    ASSERT_EQ(probed.size(), 2u);
    const auto& video = probed[0];
    ASSERT_EQ(video.size(), pushed[0].size());
    EXPECT_TRUE(video.front().keyframe());
    EXPECT_EQ(video.front().dts, 0);
    EXPECT_EQ(video.front().pts, 3072 - 2048);
    // Audio keeps its rebased times: no track was shifted.
    ASSERT_EQ(probed[1].size(), pushed[1].size());
    EXPECT_EQ(probed[1].front().dts, pushed[1].front().dts);
    EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(file), "");
}

}  // namespace
}  // namespace tavrinel::container::replay
