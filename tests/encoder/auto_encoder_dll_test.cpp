// The automatic encoder's exports through the shared library itself, as a host calls them. Under
// wine: the real Media Foundation, whose one video encoder transform is H.264's (software, taking
// NV12 in memory), the real Direct3D 11 and 12 devices under Xvfb, and a Direct3D 12 that cannot
// share a texture, so H.264 from memory encodes and every other open reaches its no-encoder
// answer. On Linux: the bare stand-in, where Media Foundation does not start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "tavrinel/tavrinel.h"
#include "support/under_wine.hpp"
#include "support/video_exports.hpp"

#ifdef _WIN32
// This program defines the Direct3D 12 identifiers it uses.
#include <initguid.h>

#include <d3d12.h>
#endif

namespace {

TavrinelAutoVideoEncodeConfig h264_config() {
    return tavrinel_auto_video_encode_config_h264(640, 360, TavrinelTimeBase{1, 30});
}

std::int32_t open_status(const TavrinelAutoVideoEncodeConfig& config) {
    TavrinelAutoEncoder* encoder = reinterpret_cast<TavrinelAutoEncoder*>(1);
    const std::int32_t status = tavrinel_auto_encoder_open(&config, &encoder);
    if (status != 0) {
        EXPECT_EQ(encoder, nullptr);
    }
    tavrinel_auto_encoder_close(encoder);
    return status;
}

TEST(AutoEncoderThroughTheLibrary, ArgumentsAndSizeAreCheckedBeforeAnyBackend) {
    TavrinelAutoEncoder* encoder = nullptr;
    const TavrinelAutoVideoEncodeConfig config = h264_config();
    EXPECT_EQ(tavrinel_auto_encoder_open(nullptr, &encoder), 1);
    EXPECT_EQ(tavrinel_auto_encoder_open(&config, nullptr), 1);
    TavrinelAutoVideoEncodeConfig zero = config;
    zero.height = 0;
    EXPECT_EQ(open_status(zero), 5);
    tavrinel_auto_encoder_close(nullptr);
}

TEST(AutoEncoderThroughTheLibrary, ASizeOrTimeBaseFaultBesideANamelessCodecOrFormatAnswersInTheOpensOrder) {
    // A codec or input format that names nothing is refused where the open looks at codec and
    // format: a zero size before any backend, the encoder's codec check before its odd size and
    // time base, its format check after the odd size and before the time base.
    struct Row {
        const char* name;
        void (*nameless)(TavrinelAutoVideoEncodeConfig&);
        std::int32_t zero_width;
        std::int32_t zero_height;
        std::int32_t odd_width;
        std::int32_t zero_time_base_den;
    };
    const Row rows[] = {
        {"codec 255", [](TavrinelAutoVideoEncodeConfig& c) { c.codec = 255; }, 5, 5, 4, 4},
        {"input format 3", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 3; }, 5, 5, 5, 4},
        {"input format 4", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 4; }, 5, 5, 5, 4},
        {"input format 8", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 8; }, 5, 5, 5, 4},
        {"input format 255", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 255; }, 5, 5, 5, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TavrinelAutoVideoEncodeConfig nameless = h264_config();
        row.nameless(nameless);
        EXPECT_EQ(open_status(nameless), 4);
        TavrinelAutoVideoEncodeConfig record = nameless;
        record.width = 0;
        EXPECT_EQ(open_status(record), row.zero_width) << "zero width";
        record = nameless;
        record.height = 0;
        EXPECT_EQ(open_status(record), row.zero_height) << "zero height";
        record = nameless;
        record.width = 641;
        EXPECT_EQ(open_status(record), row.odd_width) << "odd width";
        record = nameless;
        record.time_base.den = 0;
        EXPECT_EQ(open_status(record), row.zero_time_base_den) << "zero time base denominator";
    }
}

#ifdef _WIN32

using tavrinel::testing::under_wine;
namespace video_exports = tavrinel::testing::video_exports;

// Wine 10 has an H.264 encoder transform (GStreamer's OpenH264 behind it) and no other.
TEST(AutoEncoderThroughTheLibrary, WithoutOtherEncoderTransformsTheirPathsEndInTheirFailure) {
    if (!under_wine()) GTEST_SKIP() << "a machine with encoders answers otherwise";
    // Other codecs from memory: no transform listed.
    EXPECT_EQ(open_status(tavrinel_auto_video_encode_config_new(1, 640, 360, TavrinelTimeBase{1, 30})), 4);

    // A Direct3D 11 device: no hardware transform, then memory.
    const TavrinelGpuDeviceConfig device_config{0, 0, 1, 0};
    TavrinelGpuDevice* device = nullptr;
    ASSERT_EQ(tavrinel_gpu_device_create(&device_config, &device), 0);
    TavrinelAutoVideoEncodeConfig on_device = tavrinel_auto_video_encode_config_new(1, 640, 360, TavrinelTimeBase{1, 30});
    ASSERT_EQ(tavrinel_gpu_device_handle(device, &on_device.device), 0);
    on_device.input_format = 2;
    EXPECT_EQ(open_status(on_device), 4);
    tavrinel_gpu_device_close(device);

    // A Direct3D 12 device: the shared texture fails, then memory, which takes no BGRA frames.
    ID3D12Device* d3d12 = nullptr;
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&d3d12)), S_OK);
    TavrinelAutoVideoEncodeConfig on_d3d12 = h264_config();
    on_d3d12.device.kind = 2;
    on_d3d12.device.handle = d3d12;
    on_d3d12.input_format = 2;
    EXPECT_EQ(open_status(on_d3d12), 4);
    d3d12->Release();
}

// A picture that moves, so the encoder has motion to code: luma ramps shifted by the frame
// number, chroma in two bands.
std::vector<std::uint8_t> moving_picture(std::uint32_t width, std::uint32_t height, std::uint32_t frame) {
    std::vector<std::uint8_t> nv12(std::size_t{width} * height * 3 / 2);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            nv12[std::size_t{y} * width + x] = static_cast<std::uint8_t>(16 + ((x + 3 * frame) * 2 + y) % 200);
        }
    }
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        for (std::uint32_t x = 0; x < width; x += 2) {
            const bool left = x < width / 2;
            nv12[std::size_t{width} * height + std::size_t{y} * width + x] = left ? 90 : 170;
            nv12[std::size_t{width} * height + std::size_t{y} * width + x + 1] = left ? 160 : 100;
        }
    }
    return nv12;
}

// The luma PSNR of a decoded picture against the frame encoded, in dB.
double luma_psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t pixels) {
    double squared = 0;
    for (std::size_t i = 0; i < pixels; ++i) squared += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(pixels) / squared);
}

// H.264 from memory through wine's encoder transform and an encode session: a fragmented MP4
// whose packets the demuxer exports read back one per frame, with the frames' times, a key
// picture first, and which wine's H.264 decoder (ffmpeg's equal, byte for byte) decodes into
// every frame again, close to what was encoded.
TEST(AutoEncoderThroughTheLibrary, H264FromMemoryEncodesIntoAFragmentedMp4ThatDecodesBack) {
    if (!under_wine()) GTEST_SKIP() << "only wine's encoder is known here";
    constexpr std::uint32_t kWidth = 320;
    constexpr std::uint32_t kHeight = 240;
    constexpr std::uint32_t kFrames = 30;
    TavrinelAutoVideoEncodeConfig config = tavrinel_auto_video_encode_config_new(0, kWidth, kHeight, TavrinelTimeBase{1, 30});
    config.bitrate = 2'000'000;
    TavrinelAutoEncoder* encoder = nullptr;
    ASSERT_EQ(tavrinel_auto_encoder_open(&config, &encoder), 0);
    TavrinelEncodeSession* session = nullptr;
    ASSERT_EQ(tavrinel_encode_session_open(encoder, &session), 0);
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> file;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        frames.push_back(moving_picture(kWidth, kHeight, i));
        TavrinelVideoFrame frame{};
        frame.pts = i;
        frame.duration = 1;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.data = frames.back().data();
        frame.len = frames.back().size();
        ASSERT_EQ(tavrinel_encode_session_write_frame(session, &frame), 0) << "frame " << i;
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(tavrinel_encode_session_poll_bytes(session, &data, &len), 0);
        file.insert(file.end(), data, data + len);
        tavrinel_buffer_free(data, len);
    }
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(tavrinel_encode_session_finish(session, &data, &len), 0);
    file.insert(file.end(), data, data + len);
    tavrinel_buffer_free(data, len);

    // The file and the frames it was made from, for ffprobe and ffmpeg (tests/encoder/CMakeLists.txt
    // runs them on these after this program).
    {
        std::ofstream mp4("wine_h264_encode.mp4", std::ios::binary);
        mp4.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        std::ofstream nv12("wine_h264_encode.nv12", std::ios::binary);
        for (const auto& f : frames) nv12.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        ASSERT_TRUE(mp4.good() && nv12.good());
    }

    const video_exports::Mp4Video video = video_exports::demux(file);
    EXPECT_EQ(video.info.codec, 0u);
    EXPECT_EQ(video.info.width, kWidth);
    EXPECT_EQ(video.info.height, kHeight);
    ASSERT_EQ(video.packets.size(), kFrames);
    ASSERT_TRUE(video.packets[0].record.keyframe);
    std::vector<std::int64_t> times;
    for (const auto& packet : video.packets) times.push_back(packet.record.pts);
    std::sort(times.begin(), times.end());
    const std::int64_t tick = times[1] - times[0];
    ASSERT_GT(tick, 0);
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], times[0] + std::int64_t(i) * tick) << "packet " << i;

    const std::vector<video_exports::Picture> pictures = video_exports::decode(video);
    ASSERT_EQ(pictures.size(), kFrames);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_EQ(pictures[i].bytes.size(), frames[i].size()) << "picture " << i;
        EXPECT_GE(luma_psnr(pictures[i].bytes, frames[i], std::size_t{kWidth} * kHeight), 30.0) << "picture " << i;
    }
}

#else

TEST(AutoEncoderThroughTheLibrary, WithoutMediaFoundationEveryOpenHasNoBackend) {
    EXPECT_EQ(open_status(h264_config()), 3);
    EXPECT_EQ(open_status(tavrinel_auto_video_encode_config_new(2, 640, 360, TavrinelTimeBase{1, 30})), 3);
}

#endif

}  // namespace
