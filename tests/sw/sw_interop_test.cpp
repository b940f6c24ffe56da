// What outside tools make of our encoders' output: Opus in our Ogg writer read by opusinfo,
// ffprobe and ffmpeg; AV1 in our fragmented MP4 writer read by ffprobe and decoded by ffmpeg.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "container/generic/mp4_mux_adapter.hpp"
#include "container/ogg/ogg_muxer.hpp"
#include "support/ffprobe.hpp"
#include "support/test_bytes.hpp"
#include "sw/av1/av1_encode_session.hpp"
#include "sw/av1/av1_test_support.hpp"
#include "sw/opus/opus_encode_session.hpp"

namespace tavrinel::sw {
namespace {

using testing::TempDir;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint16_t kPreSkip = 312;  // libopus's look-ahead at 48 kHz

float tone(std::size_t sample, std::size_t channel) {
    const double t = static_cast<double>(sample) / kRate;
    return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * (440.0 + 220.0 * static_cast<double>(channel)) * t));
}

MediaPacket header_packet(std::vector<std::uint8_t> bytes) {
    MediaPacket packet;
    packet.payload = Bytes::adopt(std::move(bytes));
    return packet;
}

std::vector<std::uint8_t> opus_head(std::uint16_t channels) {
    std::vector<std::uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1,
                                      static_cast<std::uint8_t>(channels)};
    head.push_back(static_cast<std::uint8_t>(kPreSkip & 0xFF));
    head.push_back(static_cast<std::uint8_t>(kPreSkip >> 8));
    // 48000 Hz input, no output gain, mapping family 0.
    head.insert(head.end(), {0x80, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x00});
    return head;
}

std::vector<std::uint8_t> opus_tags() {
    return {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 4, 0, 0, 0, 't', 'e', 's', 't', 0, 0, 0, 0};
}

std::vector<float> read_floats(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = testing::read_file(path.string());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

TEST(OpusEncodeInterop, OggOpusOfOurPacketsIsReadByOpusinfoAndFfmpeg) {
    constexpr std::uint16_t kChannels = 2;
    constexpr std::size_t kFrame = 960;
    constexpr std::size_t kFrames = 25;
    opus::OpusEncodeConfig config;
    config.time_base = {1, 50};
    config.bitrate = 96000;
    auto session = opus::OpusEncodeSession::open(config);
    ASSERT_TRUE(session.ok());

    container::ogg::OggMuxer ogg(0x5EED);
    ASSERT_TRUE(ogg.write_packet(header_packet(opus_head(kChannels))).ok());
    ASSERT_TRUE(ogg.write_packet(header_packet(opus_tags())).ok());
    for (std::size_t f = 0; f < kFrames; ++f) {
        std::vector<float> samples(kFrame * kChannels);
        for (std::size_t i = 0; i < kFrame; ++i) {
            for (std::size_t c = 0; c < kChannels; ++c) samples[i * kChannels + c] = tone(f * kFrame + i, c);
        }
        std::vector<std::uint8_t> bytes(samples.size() * sizeof(float));
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        AudioFrame frame{Bytes::adopt(std::move(bytes)), static_cast<std::int64_t>(f * kFrame),
                         kFrame, kRate, kChannels, SampleFormat::F32};
        ASSERT_TRUE(session->push_frame(frame).ok());
        MediaPacket packet = *session->poll_packet();
        packet.discard = f + 1 == kFrames;  // the end-of-stream page
        ASSERT_TRUE(ogg.write_packet(packet).ok());
    }
    TempDir dir;
    const auto file = dir.write("ours.opus", ogg.take_bytes());

    const auto info = testing::run_command("opusinfo '" + file.string() + "' 2>&1");
    EXPECT_EQ(info.exit_code, 0) << info.output;
    EXPECT_EQ(info.output.find("WARNING"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("ERROR"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Channels: 2"), std::string::npos) << info.output;

    EXPECT_EQ(testing::probe_packets(file).size(), kFrames);
    EXPECT_EQ(testing::ffmpeg_decode_messages(file), "");

    // ffmpeg's decode, pre-skip dropped, follows the tone we encoded.
    const auto pcm = dir.path() / "decoded.f32";
    ASSERT_EQ(testing::run_command("ffmpeg -nostdin -v error -i '" + file.string() +
                                   "' -f f32le '" + pcm.string() + "' 2>&1")
                  .exit_code,
              0);
    const std::vector<float> decoded = read_floats(pcm);
    ASSERT_EQ(decoded.size(), (kFrames * kFrame - kPreSkip) * kChannels);
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const double want = tone(i / kChannels, i % kChannels);
        signal += want * want;
        noise += (decoded[i] - want) * (decoded[i] - want);
    }
    const double snr = 10 * std::log10(signal / noise);
    // Measured 38.9 dB at 96 kbit/s.
    EXPECT_GT(snr, 35) << snr;
}

TEST(Av1EncodeInterop, FragmentedMp4OfOurPacketsDecodesInFfmpeg) {
    constexpr std::uint32_t kWidth = 320;
    constexpr std::uint32_t kHeight = 240;
    constexpr int kPictures = 30;
    av1::Av1EncodeConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.speed_preset = 10;
    auto session = av1::Av1EncodeSession::open(config);
    ASSERT_TRUE(session.ok());

    std::vector<std::uint8_t> input;
    std::vector<MediaPacket> packets;
    for (int i = 0; i < kPictures; ++i) {
        std::vector<std::uint8_t> picture = av1::testing::moving_picture(kWidth, kHeight, i);
        input.insert(input.end(), picture.begin(), picture.end());
        VideoFrame frame{0, 0, kWidth, kHeight, PixelFormat::Yuv420Planar,
                         Bytes::adopt(std::move(picture))};
        ASSERT_TRUE(session->send_frame(frame).ok());
        av1::testing::receive_until_none(*session, packets);
    }
    session->flush();
    av1::testing::receive_until_none(*session, packets);
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(kPictures));

    // The stream description carries the complete av1C by now.
    container::generic::Mp4MuxAdapter mp4;
    auto track = mp4.add_track(session->stream_info());
    ASSERT_TRUE(track.ok());
    mp4.begin();
    std::size_t keyframes = 0;
    for (const MediaPacket& packet : packets) {
        keyframes += packet.keyframe ? 1 : 0;
        ASSERT_TRUE(mp4.push_packet(packet).ok());
    }
    mp4.flush();
    std::vector<std::uint8_t> bytes;
    mp4.poll_bytes(bytes);
    TempDir dir;
    const auto file = dir.write("ours.mp4", bytes);

    const auto probed = testing::probe_packets(file);
    ASSERT_EQ(probed.size(), static_cast<std::size_t>(kPictures));
    EXPECT_TRUE(probed[0].keyframe());
    std::size_t probed_keyframes = 0;
    for (const auto& packet : probed) probed_keyframes += packet.keyframe() ? 1 : 0;
    EXPECT_EQ(probed_keyframes, keyframes);
    EXPECT_EQ(testing::ffmpeg_decode_messages(file), "");

    const auto yuv = dir.path() / "decoded.yuv";
    ASSERT_EQ(testing::run_command("ffmpeg -nostdin -v error -i '" + file.string() +
                                   "' -f rawvideo -pix_fmt yuv420p '" + yuv.string() + "' 2>&1")
                  .exit_code,
              0);
    const std::vector<std::uint8_t> decoded = testing::read_file(yuv.string());
    ASSERT_EQ(decoded.size(), input.size());
    const double quality = av1::testing::psnr(input, decoded);
    // Measured 41.6 dB at rav1e's default quantizer, speed 10.
    EXPECT_GT(quality, 38.0) << quality;
}

}  // namespace
}  // namespace tavrinel::sw
