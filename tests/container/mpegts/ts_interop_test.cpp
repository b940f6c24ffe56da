// Transport streams made by ffmpeg (with its PCR, SDT and a stream type we do not follow) read
// with the access units ffprobe reports, and what we write read back by ffprobe with our times
// and keyframes, decoded and remuxed by ffmpeg without complaint.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "container/mpegts/ts_media_demuxer.hpp"
#include "container/mpegts/ts_muxer.hpp"
#include "support/ffprobe.hpp"
#include "support/ffprobe_packet_data.hpp"
#include "support/framing_test_support.hpp"
#include "support/fixtures.hpp"

namespace tavrinel::container::mpegts {
namespace {

using namespace tavrinel::testing;

struct Fixture {
    const char* name;
    std::vector<std::string> followed;  // ffprobe's codec names of the streams we read
};

const Fixture kFixtures[] = {
    {"h264_aac_ac3.ts", {"h264", "aac"}},
    {"hevc_mp3.ts", {"hevc", "mp3"}},
};

std::filesystem::path ts_fixture(const std::string& name) {
    return tavrinel::testing::fixture_path("mpegts/" + name);
}

struct Read {
    std::vector<MediaPacket> packets;  // polled, then finished
    std::vector<StreamInfo> streams;

    friend bool operator==(const Read&, const Read&) = default;
};

void PrintTo(const Read& r, std::ostream* os) {
    *os << r.packets.size() << " packets, " << r.streams.size() << " streams";
}

Read read_all(std::span<const std::uint8_t> input) {
    return expect_chunking_invariant([&](std::size_t chunk) {
        TsMediaDemuxer reader;
        Read out;
        const auto drain = [&] {
            for (MediaPacket& packet : poll_all(reader)) out.packets.push_back(std::move(packet));
        };
        push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
            EXPECT_TRUE(reader.push_bytes(piece).ok());
            drain();
        });
        drain();
        for (MediaPacket& packet : reader.finish()) out.packets.push_back(std::move(packet));
        out.streams = reader.streams();
        return out;
    });
}

// Each PID's packets in their order.
std::map<std::uint32_t, std::vector<MediaPacket>> by_pid(
    const std::vector<MediaPacket>& packets) {
    std::map<std::uint32_t, std::vector<MediaPacket>> out;
    for (const MediaPacket& p : packets) out[p.stream_id].push_back(p);
    return out;
}

// ffmpeg's video parsers cut access units at the start code's three bytes, so a zero byte in
// front of one (a four-byte start code) ends the access unit before it. Compared without those.
std::span<const std::uint8_t> without_zero_padding(std::span<const std::uint8_t> au) {
    while (au.size() > 3 && au[0] == 0 && au[1] == 0 && au[2] == 0) au = au.subspan(1);
    while (!au.empty() && au.back() == 0) au = au.first(au.size() - 1);
    return au;
}

// ffprobe's packets of the file compared, PID by PID, with ours: times, keyframe flag and bytes.
// Streams we do not follow are left out.
void expect_probed_as_ours(const std::filesystem::path& file, const std::vector<MediaPacket>& ours,
                           const std::vector<std::string>& followed) {
    const auto streams = probe_ts_streams(file);
    std::map<std::uint32_t, std::vector<ProbedPacketData>> probed;
    for (ProbedPacketData& p : probe_packet_data(file)) {
        ASSERT_LT(static_cast<std::size_t>(p.stream_index), streams.size());
        const ProbedTsStream& stream = streams[static_cast<std::size_t>(p.stream_index)];
        if (std::find(followed.begin(), followed.end(), stream.codec_name) == followed.end())
            continue;
        probed[stream.pid].push_back(std::move(p));
    }
    const auto mine = by_pid(ours);
    ASSERT_EQ(mine.size(), probed.size());
    for (const auto& [pid, packets] : mine) {
        SCOPED_TRACE(::testing::Message() << "PID " << pid);
        const auto& theirs = probed[pid];
        ASSERT_EQ(packets.size(), theirs.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "packet " << i);
            EXPECT_EQ(packets[i].pts, theirs[i].pts);
            EXPECT_EQ(packets[i].dts, theirs[i].dts);
            EXPECT_EQ(packets[i].keyframe, theirs[i].keyframe);
            const auto a = without_zero_padding(packets[i].payload.span());
            const auto b = without_zero_padding(theirs[i].data);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()))
                << packets[i].payload.size() << " bytes against " << theirs[i].data.size();
        }
    }
}

TsStreamKind kind_of(Codec codec) {
    switch (codec) {
        case Codec::Hevc: return TsStreamKind::Hevc;
        case Codec::Aac: return TsStreamKind::AacAdts;
        case Codec::Mp3: return TsStreamKind::Mp3;
        default: return TsStreamKind::H264;
    }
}

// Our packets written again: tables first and after every tenth access unit, access units in
// decode-time order across streams (each stream keeps its own order).
std::vector<std::uint8_t> write_again(const Read& read) {
    std::vector<TsStream> streams;
    for (const StreamInfo& s : read.streams)
        streams.push_back({static_cast<std::uint16_t>(s.stream_id), kind_of(s.codec)});
    auto made = TsMuxer::create(1, 0x1000, streams);
    EXPECT_TRUE(made.ok());
    TsMuxer& muxer = made.value();
    std::vector<MediaPacket> order = read.packets;
    std::stable_sort(order.begin(), order.end(),
                     [](const MediaPacket& a, const MediaPacket& b) { return a.dts < b.dts; });
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i % 10 == 0) muxer.write_pat_pmt(out);
        const MediaPacket& p = order[i];
        EXPECT_TRUE(muxer
                        .write_access_unit(static_cast<std::uint16_t>(p.stream_id), p.payload,
                                           p.pts, p.dts != p.pts, p.dts, p.keyframe, out)
                        .ok());
    }
    return out;
}

TEST(TsInterop, ReadsFfmpegFilesAsFfprobeDoes) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const Read ours = read_all(read_fixture(std::string("mpegts/") + f.name));
        ASSERT_EQ(ours.streams.size(), f.followed.size());
        const auto probed = probe_ts_streams(ts_fixture(f.name));
        for (std::size_t i = 0; i < ours.streams.size(); ++i) {
            EXPECT_EQ(ours.streams[i].stream_id, probed[i].pid);
            EXPECT_EQ(ours.streams[i].time_base, (TimeBase{1, 90000}));
        }
        expect_probed_as_ours(ts_fixture(f.name), ours.packets, f.followed);
    }
}

TEST(TsInterop, FfmpegReadsWhatWeWriteWithOurTimesAndKeyframes) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const Read ours = read_all(read_fixture(std::string("mpegts/") + f.name));
        const TempDir dir;
        const auto path = dir.write("ours.ts", write_again(ours));

        expect_probed_as_ours(path, ours.packets, f.followed);
        EXPECT_EQ(ffmpeg_decode_messages(path), "");
        for (const char* remuxed : {"copy.ts", "copy.mkv"}) {
            SCOPED_TRACE(remuxed);
            const auto result =
                run_command("ffmpeg -nostdin -hide_banner -v warning -i '" + path.string() +
                            "' -map 0 -c copy '" + (dir.path() / remuxed).string() + "' 2>&1");
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_EQ(result.output, "");
        }
        // And our reader reads back what it wrote.
        EXPECT_EQ(by_pid(read_all(read_fixture(std::string("mpegts/") + f.name)).packets),
                  by_pid(read_all(std::span<const std::uint8_t>(write_again(ours))).packets));
    }
}

}  // namespace
}  // namespace tavrinel::container::mpegts
