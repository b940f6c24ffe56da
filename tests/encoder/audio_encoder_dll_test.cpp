// The audio encoder exports through the shared library itself. Under wine the AAC encoder class
// is not registered, so AAC reaches its failure answer; the Linux stand-in has no Media
// Foundation, so AAC has no backend. Opus runs on libopus inside the library everywhere.

#include <gtest/gtest.h>

#include <vector>

#include "tavrinel/tavrinel.h"

namespace {

TEST(AudioEncoderThroughTheLibrary, AacFailsWithoutThePlatformsEncoder) {
    const TavrinelAudioEncodeConfig config = tavrinel_audio_encode_config_aac(48000, TavrinelTimeBase{1, 48000});
    TavrinelAudioEncoder* encoder = reinterpret_cast<TavrinelAudioEncoder*>(1);
#ifdef _WIN32
    EXPECT_EQ(tavrinel_audio_encoder_open(&config, &encoder), 6);
#else
    EXPECT_EQ(tavrinel_audio_encoder_open(&config, &encoder), 3);
#endif
    EXPECT_EQ(encoder, nullptr);
}

TEST(AudioEncoderThroughTheLibrary, OpusEncodesOneFrameABlock) {
    const TavrinelAudioEncodeConfig config = tavrinel_audio_encode_config_opus(48000, 2, TavrinelTimeBase{1, 50});
    TavrinelAudioEncoder* encoder = nullptr;
    ASSERT_EQ(tavrinel_audio_encoder_open(&config, &encoder), 0);
    std::vector<float> samples(960 * 2, 0.1f);
    TavrinelAudioFrame frame{};
    frame.sample_rate = 48000;
    frame.channels = 2;
    frame.sample_format = 2;
    frame.duration = 960;
    frame.data = reinterpret_cast<uint8_t*>(samples.data());
    frame.len = samples.size() * sizeof(float);  // 7680 bytes: one 20 ms frame
    ASSERT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &frame), 0);
    frame.len -= 8;
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &frame), 5);
    TavrinelPipelinePacket packet{};
    uint8_t has_packet = 0;
    ASSERT_EQ(tavrinel_audio_encode_session_poll_packet(encoder, &packet, &has_packet), 0);
    EXPECT_EQ(has_packet, 1);
    EXPECT_NE(packet.data, nullptr);
    EXPECT_GT(packet.len, 0u);
    tavrinel_pipeline_ffi_packet_free(&packet);
    EXPECT_EQ(tavrinel_audio_encode_session_flush(encoder), 0);
    tavrinel_audio_encode_session_close(encoder);
}

}  // namespace
