// The video decode exports through the shared library itself, as a host calls them. Under wine
// the platform's own H.264 decoder runs, and every picture it gives is compared byte for byte with
// ffmpeg's decode of the same stream. On Linux the stand-in has no media framework to start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_bytes.hpp"
#include "support/video_exports.hpp"
#include "tavrinel/tavrinel.h"
#include "support/under_wine.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using tavrinel::testing::read_fixture;
using namespace tavrinel::testing::video_exports;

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

using tavrinel::testing::under_wine;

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

    // Every picture, the last ones from the drain at the flush.
    ASSERT_EQ(pictures.size(), units.size());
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

// ---- MP4 files read with the demuxer exports ----

// The zlib CRC-32, as ffmpeg's framehash computes it.
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::vector<std::uint32_t> crc_lines(const std::vector<std::uint8_t>& text) {
    std::vector<std::uint32_t> out;
    std::string line;
    for (const std::uint8_t c : text) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back(static_cast<std::uint32_t>(std::stoul(line, nullptr, 16)));
        line.clear();
    }
    return out;
}

// Files written by ffmpeg with libx264 (two B-pictures between references, GOPs of 12, parameter
// sets only in the avcC record), read with the demuxer exports and decoded by wine's H.264
// decoder: every picture comes out in presentation order with its packet's time, the last ones
// from the drain at the flush, each equal to ffmpeg's decode at the stream's visible size (1080p
// too, which wine's decoder writes as 1920x1088 with no aperture). A file whose size changes in
// the middle, with the new parameter sets in-band, gives every picture at its own size.
TEST(VideoDecodeThroughTheLibrary, WinesH264DecoderMatchesFfmpegOnMp4Files) {
    if (!under_wine()) GTEST_SKIP() << "only wine's decoder is known to be bit-exact";
    // Pictures of one size, in presentation order.
    struct Part {
        std::size_t frames;
        std::uint32_t width;
        std::uint32_t height;
    };
    struct Case {
        const char* file;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {"video_decode/h264_320x240.mp4", {{60, 320, 240}}},
        {"video_decode/h264_330x250.mp4", {{36, 330, 250}}},
        {"video_decode/h264_1920x1080.mp4", {{10, 1920, 1080}}},
        {"video_decode/h264_resize_320x240_480x272.mp4", {{25, 320, 240}, {25, 480, 272}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<Part> sizes;  // one per picture
        for (const Part& part : c.parts) sizes.insert(sizes.end(), part.frames, part);
        const Mp4Video video = demux(read_fixture(c.file));
        const std::vector<std::uint32_t> expected = crc_lines(read_fixture(std::string(c.file) + ".crc32"));
        ASSERT_EQ(expected.size(), sizes.size());
        ASSERT_EQ(video.packets.size(), sizes.size());
        ASSERT_EQ(video.info.width, c.parts[0].width);
        ASSERT_EQ(video.info.height, c.parts[0].height);
        std::vector<std::int64_t> presentation;
        for (const DemuxedPacket& packet : video.packets) presentation.push_back(packet.record.pts);
        std::sort(presentation.begin(), presentation.end());

        const std::vector<Picture> pictures = decode(video);
        ASSERT_EQ(pictures.size(), sizes.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const Picture& picture = pictures[i];
            const std::uint32_t width = sizes[i].width;
            const std::uint32_t height = sizes[i].height;
            EXPECT_EQ(picture.record.width, width) << "picture " << i;
            EXPECT_EQ(picture.record.height, height) << "picture " << i;
            EXPECT_EQ(picture.record.pts, presentation[i]) << "picture " << i;
            const std::size_t picture_bytes = std::size_t{width} * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
            ASSERT_EQ(picture.bytes.size(), picture_bytes) << "picture " << i;
            EXPECT_EQ(crc32(picture.bytes), expected[i]) << "picture " << i << " differs from ffmpeg's";
        }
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
