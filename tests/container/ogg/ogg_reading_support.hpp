#pragma once
// Reading an Ogg stream through OggDemuxer for the tests, and comparing what comes out with
// the packets ffprobe reports for the same file.

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <vector>

#include "container/ogg/ogg_demuxer.hpp"
#include "support/chunked_push.hpp"
#include "support/oggwav_test_support.hpp"
#include "support/media_print.hpp"
#include "support/push_reader_polling.hpp"

namespace tavrinel::container::ogg::testing {

using tavrinel::testing::oggwav::ProbeLine;
using tavrinel::testing::oggwav::Stream;

struct ReadStream {
    std::vector<MediaPacket> packets;
    std::vector<Stream> streams;

    friend bool operator==(const ReadStream&, const ReadStream&) = default;
};

inline void PrintTo(const ReadStream& read, std::ostream* os) {
    *os << read.packets.size() << " packets, " << read.streams.size() << " streams";
}

inline ReadStream read_in_chunks(std::span<const std::uint8_t> input, std::size_t chunk) {
    OggDemuxer reader;
    ReadStream read;
    tavrinel::testing::push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
        EXPECT_TRUE(reader.push_bytes(piece).ok());
        for (MediaPacket& packet : tavrinel::testing::poll_all(reader)) read.packets.push_back(std::move(packet));
    });
    for (const StreamInfo& info : reader.streams()) {
        read.streams.push_back(tavrinel::testing::oggwav::stream_of(info));
    }
    return read;
}

// Reads the input in every chunking, which must agree, and returns what came out.
inline ReadStream read_ogg(std::span<const std::uint8_t> input) {
    return tavrinel::testing::expect_chunking_invariant(
        [&](std::size_t chunk) { return read_in_chunks(input, chunk); });
}

// Our audio packets against ffprobe's: the same sizes in the same order, the same durations, and
// start times that differ by one constant, which is returned. ffprobe starts Opus at minus the
// pre-skip. For Vorbis (`vorbis`) two packets are left out of the timing: the first audio
// packet, which decodes to no samples (we give it duration 0, ffprobe a duration it then
// skips), and the last one's duration: ffmpeg trims the end of a stream by a count that includes
// those skipped samples, so on a stream whose first audio page is also its last, ffprobe's last
// duration comes out short or negative.
inline std::int64_t expect_probe_timing(std::span<const MediaPacket> ours,
                                        std::span<const ProbeLine> probe, bool vorbis) {
    EXPECT_EQ(ours.size(), probe.size());
    if (ours.size() != probe.size() || ours.size() < 3) return 0;
    const std::size_t timed_from = vorbis ? 1 : 0;
    if (vorbis) {
        EXPECT_EQ(ours[0].duration, 0);
    }
    const std::int64_t offset = ours[timed_from].pts - probe[timed_from].pts;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "packet " << i);
        EXPECT_EQ(ours[i].payload.size(), probe[i].size);
        EXPECT_EQ(ours[i].dts, ours[i].pts);
        EXPECT_TRUE(ours[i].keyframe);
        if (i < timed_from) continue;
        EXPECT_EQ(ours[i].pts - probe[i].pts, offset);
        if (!vorbis || i + 1 < ours.size()) {
            EXPECT_EQ(ours[i].duration, probe[i].duration);
        }
    }
    return offset;
}

// The pre-skip field of an OpusHead.
inline std::int64_t opus_pre_skip(std::span<const std::uint8_t> opus_head) {
    return opus_head.size() < 12 ? -1 : opus_head[10] | (opus_head[11] << 8);
}

}  // namespace tavrinel::container::ogg::testing
