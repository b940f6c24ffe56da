#pragma once
// What the encoder tests against the scripted transforms share: the x264 fixture as a transform
// script and NV12 frames.

#include <chrono>
#include <map>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "core/video_frame.hpp"
#include "encoder/encode_error.hpp"
#include "encoder/video_encode_config.hpp"
#include "fakes/fake_mf_encoder.hpp"
#include "support/ffprobe.hpp"

namespace tavrinel::encoder::testing {

inline constexpr std::uint32_t kWidth = 64;
inline constexpr std::uint32_t kHeight = 48;
inline constexpr std::size_t kNv12Size = kWidth * kHeight * 3 / 2;

// The eight x264 access units of tests/fixtures/encoder, with their SPS and PPS as the header.
fakes::FakeEncoderScript x264_script();
// The AAC encoder class handing out the ffmpeg-made frames of tests/fixtures/encoder (AAC LC,
// 48000 Hz, two channels), offering 44100 Hz stereo, 48000 Hz mono and 48000 Hz stereo.
fakes::FakeAacScript aac_script();

struct Probed {
    std::vector<tavrinel::testing::ProbedPacket> packets;
    std::map<std::string, std::string> stream;  // codec_name, width, height, nb_read_frames
};

// The packets written as one H.264 track of a fragmented MP4 (the library's writer), as ffprobe
// reads them back; ffmpeg must decode the file without a message.
Probed probe_through_mp4(const StreamInfo& info, const std::vector<MediaPacket>& packets);

inline VideoFrame nv12_frame(std::int64_t pts, std::size_t size = kNv12Size, std::uint32_t width = kWidth,
                             std::uint32_t height = kHeight) {
    VideoFrame frame;
    frame.pts = pts;
    frame.duration = 1;
    frame.width = width;
    frame.height = height;
    frame.pixel_format = PixelFormat::Nv12;
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + static_cast<std::size_t>(pts));
    frame.storage = Bytes::adopt(std::move(bytes));
    return frame;
}

inline VideoFrame texture_frame(void* texture, std::int64_t pts) {
    VideoFrame frame;
    frame.pts = pts;
    frame.duration = 1;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.pixel_format = PixelFormat::Bgra;
    GpuFrameHandle handle;
    handle.pointer = texture;
    frame.storage = handle;
    return frame;
}

// The access units of a fixture of tests/fixtures/encoder made for the vendor runtimes (an Annex B
// stream and its "size keyframe" sidecar), each with its keyframe flag.
std::vector<std::pair<std::vector<std::uint8_t>, bool>> fixture_access_units(const std::string& name);

// A configuration change and the error an open must answer for it.
struct OpenCase {
    const char* name;
    void (*change)(VideoEncodeConfig&);
    EncodeError::Kind expected;
};

inline VideoEncodeConfig memory_config(Codec codec = Codec::H264) {
    VideoEncodeConfig c;
    c.time_base_num = 1;
    c.time_base_den = 30;
    c.width = kWidth;
    c.height = kHeight;
    c.cpu_upload = 1;
    c.codec = codec;
    return c;
}

// Each case's change of the H.264 memory configuration fails `open` with its error.
template <class Open>
void expect_open_failures(std::span<const OpenCase> cases, Open open) {
    for (const OpenCase& c : cases) {
        VideoEncodeConfig config = memory_config();
        c.change(config);
        const auto opened = open(config);
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_EQ(opened.error().kind(), c.expected) << c.name;
    }
}

}  // namespace tavrinel::encoder::testing
