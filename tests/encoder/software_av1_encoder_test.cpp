// The software AV1 arm of the automatic encoder: its error conversion, what it refuses, the
// bitrate it is given, and frames for real through rav1e and an encode session into fragmented
// MP4 that ffmpeg decodes.

#include <gtest/gtest.h>

#include <limits>

#include "encoder/auto_video_encoder.hpp"
#include "encoder/software/software_av1_encoder.hpp"
#include "session/encode_session.hpp"
#include "support/ffprobe.hpp"
#include "support/test_bytes.hpp"
#include "sw/av1/av1_test_support.hpp"

namespace tavrinel::encoder::software {
namespace {

using session::EncodeSession;
using sw::av1::Av1EncodeError;

AutoVideoEncodeConfig software_config(Codec codec, std::uint32_t width, std::uint32_t height) {
    AutoVideoEncodeConfig config;
    config.time_base_num = 1;
    config.time_base_den = 30;
    config.width = width;
    config.height = height;
    config.codec = codec;
    config.preference = BackendPreference::Software;
    return config;
}

TEST(SoftwareAv1Encoder, ErrorsOfTheSessionBecomeEncodeErrors) {
    const std::pair<Av1EncodeError, EncodeError> cases[] = {
        {Av1EncodeError::unsupported_input(), EncodeError::unsupported()},
        {Av1EncodeError::invalid_config("width below 16"), EncodeError::invalid_input()},
        {Av1EncodeError::invalid_input(), EncodeError::invalid_input()},
        {Av1EncodeError::backend(), EncodeError::backend_failure()},
        {Av1EncodeError::closed(), EncodeError::closed()},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(to_encode_error(from), to) << from.message();
}

TEST(SoftwareAv1Encoder, OnlyAv1OpensAndBadSizesAreInvalidInput) {
    EXPECT_EQ(AutoVideoEncoder::open(software_config(Codec::H264, 64, 64)).error(), EncodeError::unsupported());
    EXPECT_EQ(AutoVideoEncoder::open(software_config(Codec::Av1, 8, 64)).error(), EncodeError::invalid_input());
    auto opened = AutoVideoEncoder::open(software_config(Codec::Av1, 64, 64));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value().debug_text(), "AutoVideoEncoder { path: Software, backend: Software }");
    // The session takes three-plane 4:2:0 frames; NV12 is not what it encodes.
    VideoFrame nv12{0, 1, 64, 64, PixelFormat::Nv12, Bytes::adopt(std::vector<std::uint8_t>(64 * 64 * 3 / 2))};
    EXPECT_EQ(opened.value().encode(nv12).error(), EncodeError::unsupported());
}

TEST(SoftwareAv1Encoder, ABitrateBeyondTheSessionsRangeIsClampedNotRefused) {
    for (const std::uint32_t bitrate : {std::uint32_t{0x80000000u}, std::numeric_limits<std::uint32_t>::max()}) {
        VideoEncodeConfig config;
        config.time_base_num = 1;
        config.time_base_den = 30;
        config.width = 64;
        config.height = 64;
        config.bitrate = bitrate;
        config.cpu_upload = 1;
        config.codec = Codec::Av1;
        EXPECT_TRUE(SoftwareAv1Encoder::open(config).ok()) << bitrate;
    }
}

TEST(SoftwareAv1Encoder, FramesThroughAnEncodeSessionBecomeFragmentedMp4ThatFfmpegDecodes) {
    constexpr std::uint32_t kWidth = 128;
    constexpr std::uint32_t kHeight = 96;
    constexpr int kPictures = 12;
    AutoVideoEncodeConfig config = software_config(Codec::Av1, kWidth, kHeight);
    config.preference = BackendPreference::Auto;
    config.max_path = EncodePath::Software;  // the chain's software step: no Media Foundation here
    auto encoder = AutoVideoEncoder::open(config);
    ASSERT_TRUE(encoder.ok());
    ASSERT_EQ(encoder.value().backend(), EncodeBackend::Software);
    auto session = EncodeSession::open(std::make_unique<AutoVideoEncoder>(std::move(encoder).value()));
    ASSERT_TRUE(session.ok());

    std::vector<std::uint8_t> input;
    for (int i = 0; i < kPictures; ++i) {
        std::vector<std::uint8_t> picture = sw::av1::testing::moving_picture(kWidth, kHeight, i);
        input.insert(input.end(), picture.begin(), picture.end());
        const VideoFrame frame{i, 1, kWidth, kHeight, PixelFormat::Yuv420Planar, Bytes::adopt(std::move(picture))};
        ASSERT_TRUE(session.value().write_frame(frame).ok()) << i;
    }
    auto bytes = EncodeSession::finish(std::move(session).value());
    ASSERT_TRUE(bytes.ok());
    tavrinel::testing::TempDir dir;
    const auto file = dir.write("software.mp4", bytes.value());

    const auto probed = tavrinel::testing::probe_packets(file);
    ASSERT_EQ(probed.size(), static_cast<std::size_t>(kPictures));
    EXPECT_TRUE(probed[0].keyframe());
    for (std::size_t i = 0; i < probed.size(); ++i) EXPECT_EQ(probed[i].pts, static_cast<std::int64_t>(i));
    EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(file), "");
    const auto yuv = dir.path() / "decoded.yuv";
    ASSERT_EQ(tavrinel::testing::run_command("ffmpeg -nostdin -v error -i '" + file.string() +
                                             "' -f rawvideo -pix_fmt yuv420p '" + yuv.string() + "' 2>&1")
                  .exit_code,
              0);
    const std::vector<std::uint8_t> decoded = tavrinel::testing::read_file(yuv.string());
    ASSERT_EQ(decoded.size(), input.size());
    const double quality = sw::av1::testing::psnr(input, decoded);
    EXPECT_GT(quality, 36.0) << quality;
}

}  // namespace
}  // namespace tavrinel::encoder::software
