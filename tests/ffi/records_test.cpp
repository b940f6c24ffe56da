// Packet and stream records in and out of the library.

#include <gtest/gtest.h>

#include <array>

#include "ffi/records.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

// Converts packets and stream descriptions between the C records and the library's own types,
// checking copies, flags and lengths. Data going in is copied, so the caller may change its buffer
// afterwards; data coming out is a new allocation that the matching free function releases. Flags
// are normalised on the way: a keyframe value of 7 is read as set and handed out as 1.
TEST(Records, PacketInCopiesAndTakesNonZeroFlagsAsSet) {
    std::array<std::uint8_t, 3> bytes = {9, 8, 7};
    TavrinelPacket in{};
    in.stream_id = 4;
    in.pts = -5;
    in.dts = -7;
    in.duration = 2;
    in.keyframe = 7;
    in.discard = 1;
    in.data = bytes.data();
    in.len = bytes.size();
    const auto packet = packet_from_c(in);
    ASSERT_TRUE(packet.has_value());
    bytes[0] = 0;  // the library holds its own copy
    EXPECT_EQ(packet->payload[0], 9);
    EXPECT_EQ(packet->stream_id, 4u);
    EXPECT_EQ(packet->pts, -5);
    EXPECT_EQ(packet->dts, -7);
    EXPECT_EQ(packet->duration, 2);
    EXPECT_TRUE(packet->keyframe);
    EXPECT_TRUE(packet->discard);

    TavrinelPacket out{};
    packet_to_c(*packet, out);
    EXPECT_EQ(out.keyframe, 1);
    EXPECT_EQ(out.discard, 1);
    ASSERT_EQ(out.len, 3u);
    EXPECT_EQ(out.data[0], 9);
    tavrinel_packet_free(&out);
}

TEST(Records, PacketDataRule) {
    TavrinelPacket in{};
    const auto empty = packet_from_c(in);  // NULL with length 0: an empty payload
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->payload.empty());
    // NULL with length 3 promises bytes that do not exist, so the conversion yields no packet.
    in.len = 3;
    EXPECT_FALSE(packet_from_c(in).has_value());

    TavrinelPacket out{};
    // A stale length that an empty payload must reset to 0, or a caller would read 99 bytes from
    // NULL.
    out.len = 99;
    packet_to_c(*empty, out);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.len, 0u);
}

TEST(Records, StreamOutFillsOnlyTheKindsFields) {
    StreamInfo audio;
    audio.kind = StreamKind::Audio;
    audio.codec = Codec::Opus;
    audio.stream_id = 2;
    audio.time_base = {1, 48000};
    audio.width = 640;  // not an audio field: not handed out
    audio.sample_rate = 48000;
    audio.channels = 2;
    audio.codec_config = Bytes::copy_of(std::array<std::uint8_t, 2>{1, 2});
    TavrinelStreamInfo out{};
    stream_info_to_c(audio, out);
    EXPECT_EQ(out.is_video, 0);
    EXPECT_EQ(out.width, 0u);
    EXPECT_EQ(out.sample_rate, 48000u);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.codec, 5u);
    EXPECT_EQ(out.timebase.den, 48000u);
    ASSERT_EQ(out.codec_config_len, 2u);
    // Must come before `out` is filled again, or the pointer to the two configuration bytes would
    // be lost.
    tavrinel_stream_info_free(&out);

    // The kind is left at its default, which the checks below show to be video.
    StreamInfo video;
    video.width = 1920;
    video.height = 1080;
    video.sample_rate = 44100;
    // Reuses the record from the audio stream: neither its 48000 and 2 channels nor the 44100 set
    // on this video may show up.
    stream_info_to_c(video, out);
    EXPECT_EQ(out.is_video, 1);
    EXPECT_EQ(out.height, 1080u);
    EXPECT_EQ(out.sample_rate, 0u);
    EXPECT_EQ(out.channels, 0);
    EXPECT_EQ(out.codec_config, nullptr);
}

}  // namespace
}  // namespace tavrinel::ffi
