#pragma once
// Elementary audio files made by ffmpeg, read by one of our frame readers and compared with
// ffprobe's packets: the stream's rate and channels, each packet's instant and duration in both
// time bases, its keyframe flag, and its bytes at the position ffprobe gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/ffprobe.hpp"
#include "support/ffprobe_streams.hpp"
#include "support/framing_test_support.hpp"
#include "support/fixtures.hpp"

namespace tavrinel::testing {

// ffprobe's packets are whole frames; ours leave out the frame's header of `header_size` bytes (0
// when they are whole frames too).
template <class Reader>
void expect_frames_as_ffprobe_reads_them(const std::string& name, std::size_t header_size) {
    const std::filesystem::path path = fixture_path(name);
    const auto bytes = read_fixture(name);
    const auto ours = read_all_chunkings<Reader>(bytes);
    const auto probed = probe_packets(path);
    const auto streams = probe_streams(path);

    ASSERT_EQ(streams.size(), 1u);
    ASSERT_EQ(ours.streams.size(), 1u);
    EXPECT_EQ(ours.streams[0].sample_rate, streams[0].sample_rate);
    EXPECT_EQ(ours.streams[0].channels, streams[0].channels);
    const TimeBase ours_tb = ours.streams[0].time_base;

    ASSERT_EQ(ours.packets.size(), probed.size());
    for (std::size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "packet " << i);
        const MediaPacket& p = ours.packets[i];
        ASSERT_TRUE(probed[i].pts && probed[i].duration && probed[i].pos);
        // The same instants in the two time bases.
        EXPECT_EQ(p.pts * static_cast<std::int64_t>(ours_tb.num) * streams[0].time_base_den,
                  *probed[i].pts * streams[0].time_base_num * ours_tb.den);
        EXPECT_EQ(p.duration * static_cast<std::int64_t>(ours_tb.num) * streams[0].time_base_den,
                  *probed[i].duration * streams[0].time_base_num * ours_tb.den);
        EXPECT_EQ(p.keyframe, probed[i].keyframe());
        ASSERT_EQ(p.payload.size() + header_size, probed[i].size);
        const auto payload = p.payload.span();
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(),
                               bytes.begin() + *probed[i].pos + header_size));
    }
}

}  // namespace tavrinel::testing
