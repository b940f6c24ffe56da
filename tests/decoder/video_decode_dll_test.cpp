// The video decode exports through the shared library itself, as a host calls them. Under wine
// the platform's own H.264 decoder runs, and every picture it gives is compared byte for byte with
// ffmpeg's decode of the same stream. On Linux the stand-in has no media framework to start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/test_bytes.hpp"
#include "tavrinel/tavrinel.h"

namespace {

using tavrinel::testing::read_fixture;

constexpr std::uint32_t kWidth = 80;
constexpr std::uint32_t kHeight = 48;
constexpr std::size_t kPictureBytes = kWidth * kHeight + kWidth * (kHeight / 2);

TavrinelVideoDecodeConfig h264_config(std::uint32_t width, std::uint32_t height) {
    return tavrinel_auto_video_decode_config_new(TAVRINEL_CODEC_H264, width, height, TavrinelTimeBase{1, 30},
                                                 nullptr, 0);
}

#ifdef _WIN32

// The access units of an Annex B stream that puts a delimiter (00 00 00 01 09) before each.
std::vector<std::vector<std::uint8_t>> access_units(const std::vector<std::uint8_t>& stream) {
    const std::uint8_t delimiter[] = {0, 0, 0, 1, 9};
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + sizeof delimiter <= stream.size(); ++i) {
        if (std::memcmp(stream.data() + i, delimiter, sizeof delimiter) == 0) starts.push_back(i);
    }
    std::vector<std::vector<std::uint8_t>> units;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
        units.emplace_back(stream.begin() + starts[k], stream.begin() + end);
    }
    return units;
}

struct Picture {
    TavrinelDecodedVideoFrame record{};
    std::vector<std::uint8_t> bytes;
};

// Every picture ready now.
void poll_all(TavrinelDecodeSession* session, std::vector<Picture>& out) {
    for (;;) {
        Picture picture;
        std::uint8_t has_frame = 0;
        ASSERT_EQ(tavrinel_decode_session_poll_frame(session, &picture.record, &has_frame), TAVRINEL_PIPELINE_OK);
        if (has_frame == 0) return;
        picture.bytes.assign(picture.record.data, picture.record.data + picture.record.len);
        tavrinel_decoded_video_frame_free(&picture.record);
        EXPECT_EQ(picture.record.data, nullptr);
        out.push_back(std::move(picture));
    }
}


bool under_wine() { return std::getenv("TAVRINEL_UNDER_WINE") != nullptr; }

TEST(VideoDecodeThroughTheLibrary, WinesH264DecoderMatchesFfmpegByteForByte) {
    if (!under_wine()) GTEST_SKIP() << "only wine's decoder is known to be bit-exact";
    const auto stream = read_fixture("video_decode/h264_80x48.h264");
    const auto expected = read_fixture("video_decode/h264_80x48.nv12");
    const auto units = access_units(stream);
    ASSERT_EQ(units.size(), 30u);
    ASSERT_EQ(expected.size(), units.size() * kPictureBytes);

    // Wine's decoder refuses an input type without a frame size, so the size is announced.
    const TavrinelVideoDecodeConfig config = h264_config(kWidth, kHeight);
    TavrinelDecodeSession* session = nullptr;
    ASSERT_EQ(tavrinel_decode_session_open(&config, &session), TAVRINEL_PIPELINE_OK);
    std::vector<Picture> pictures;
    for (std::size_t i = 0; i < units.size(); ++i) {
        TavrinelPacket packet{};
        packet.pts = static_cast<std::int64_t>(i);
        packet.dts = packet.pts;
        packet.duration = 1;
        packet.keyframe = i % 15 == 0;
        packet.data = units[i].data();
        packet.len = units[i].size();
        ASSERT_EQ(tavrinel_decode_session_push_packet(session, &packet), TAVRINEL_PIPELINE_OK) << "packet " << i;
        poll_all(session, pictures);
    }
    ASSERT_EQ(tavrinel_decode_session_flush(session), TAVRINEL_PIPELINE_OK);
    poll_all(session, pictures);
    TavrinelPacket late{};
    late.data = units[0].data();
    late.len = units[0].size();
    EXPECT_EQ(tavrinel_decode_session_push_packet(session, &late), TAVRINEL_PIPELINE_DECODER_CLOSED);
    tavrinel_decode_session_close(session);

    // Wine's drain gives nothing: the last few pictures stay inside the decoder.
    ASSERT_GE(pictures.size(), units.size() - 4);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& picture = pictures[i];
        EXPECT_EQ(picture.record.width, kWidth);
        EXPECT_EQ(picture.record.height, kHeight);
        EXPECT_EQ(picture.record.pixel_format, 0u);
        EXPECT_EQ(picture.record.pts, static_cast<std::int64_t>(i));
        EXPECT_EQ(picture.record.duration, 1);
        ASSERT_EQ(picture.bytes.size(), kPictureBytes) << "picture " << i;
        EXPECT_TRUE(std::equal(picture.bytes.begin(), picture.bytes.end(), expected.begin() + i * kPictureBytes))
            << "picture " << i << " differs from ffmpeg's";
    }
}


#else

TEST(VideoDecodeThroughTheLibrary, WithoutTheMediaFrameworkNothingOpens) {
    const TavrinelVideoDecodeConfig config = h264_config(kWidth, kHeight);
    TavrinelDecodeSession* session = reinterpret_cast<TavrinelDecodeSession*>(&session);
    EXPECT_EQ(tavrinel_decode_session_open(&config, &session), TAVRINEL_PIPELINE_NO_BACKEND);
    EXPECT_EQ(session, nullptr);
}

#endif

TEST(VideoDecodeThroughTheLibrary, RefusedConfigurationsOpenNothing) {
    TavrinelDecodeSession* session = reinterpret_cast<TavrinelDecodeSession*>(&session);
    EXPECT_EQ(tavrinel_decode_session_open(nullptr, &session), TAVRINEL_PIPELINE_INVALID_ARGUMENT);
    EXPECT_EQ(session, nullptr);
    TavrinelVideoDecodeConfig config = h264_config(kWidth, kHeight);
    config.codec = TAVRINEL_CODEC_AAC;
    EXPECT_EQ(tavrinel_decode_session_open(&config, &session), TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION);
    config = h264_config(kWidth, kHeight);
    config.time_base.den = 0;
    EXPECT_EQ(tavrinel_decode_session_open(&config, &session), TAVRINEL_PIPELINE_INVALID_INPUT);
    EXPECT_EQ(session, nullptr);
}

}  // namespace
