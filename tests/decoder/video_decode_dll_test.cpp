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
#include "tavrinel/tavrinel.h"
#include "support/under_wine.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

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


using tavrinel::testing::under_wine;

// Wine's drain hands out nothing, so the pictures its decoder still holds at the end of the stream
// never come out. GStreamer's libav decoder behind it decodes with one frame thread per processor
// (at most 16), each holding a picture, and holds pictures back to put B-pictures in order: up to
// that many pictures plus the stream's reordering depth stay inside.
std::size_t held_by_wines_drain(std::size_t reordering) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return std::min<std::size_t>(system.dwNumberOfProcessors, 16) + reordering;
}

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

    // No B-pictures: nothing held back for reordering.
    ASSERT_GE(pictures.size() + held_by_wines_drain(0), units.size());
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

struct DemuxedPacket {
    TavrinelPacket record{};
    std::vector<std::uint8_t> bytes;
};

// The video stream of an MP4 file as the demuxer exports read it: its description (with its avcC
// record) and its packets in decode order.
struct Mp4Video {
    TavrinelStreamInfo info{};
    std::vector<std::uint8_t> config;
    std::vector<DemuxedPacket> packets;
};

Mp4Video demux(const std::vector<std::uint8_t>& file) {
    Mp4Video video;
    TavrinelDemuxer* demuxer = tavrinel_demuxer_create();
    EXPECT_NE(demuxer, nullptr);
    EXPECT_EQ(tavrinel_demuxer_push_bytes(demuxer, file.data(), file.size()), 0);
    EXPECT_EQ(tavrinel_demuxer_stream_count(demuxer), 1u);
    EXPECT_EQ(tavrinel_demuxer_stream_at(demuxer, 0, &video.info), 0);
    video.config.assign(video.info.codec_config, video.info.codec_config + video.info.codec_config_len);
    tavrinel_stream_info_free(&video.info);
    for (;;) {
        DemuxedPacket packet;
        std::uint8_t has_item = 0;
        EXPECT_EQ(tavrinel_demuxer_poll_packet(demuxer, &packet.record, &has_item), 0);
        if (has_item == 0) break;
        packet.bytes.assign(packet.record.data, packet.record.data + packet.record.len);
        tavrinel_packet_free(&packet.record);
        video.packets.push_back(std::move(packet));
    }
    tavrinel_demuxer_close(demuxer);
    return video;
}

// Every packet decoded through the session exports, a poll after each push and after the flush.
std::vector<Picture> decode(const Mp4Video& video) {
    std::vector<Picture> pictures;
    const TavrinelVideoDecodeConfig config =
        tavrinel_auto_video_decode_config_new(video.info.codec, video.info.width, video.info.height,
                                              video.info.timebase, video.config.data(), video.config.size());
    TavrinelDecodeSession* session = nullptr;
    EXPECT_EQ(tavrinel_decode_session_open(&config, &session), TAVRINEL_PIPELINE_OK);
    if (session == nullptr) return pictures;
    for (const DemuxedPacket& demuxed : video.packets) {
        TavrinelPacket packet = demuxed.record;
        packet.data = demuxed.bytes.data();
        packet.len = demuxed.bytes.size();
        EXPECT_EQ(tavrinel_decode_session_push_packet(session, &packet), TAVRINEL_PIPELINE_OK);
        poll_all(session, pictures);
    }
    EXPECT_EQ(tavrinel_decode_session_flush(session), TAVRINEL_PIPELINE_OK);
    poll_all(session, pictures);
    tavrinel_decode_session_close(session);
    return pictures;
}

// Files written by ffmpeg with libx264 (two B-pictures between references, GOPs of 12, parameter
// sets only in the avcC record), read with the demuxer exports and decoded by wine's H.264
// decoder: the pictures come out in presentation order from the first one, each equal to ffmpeg's
// decode at the stream's visible size, and only those wine's drain keeps are missing at the end
// (9 of 60 and of 36 on 8 processors).
TEST(VideoDecodeThroughTheLibrary, WinesH264DecoderMatchesFfmpegOnMp4Files) {
    if (!under_wine()) GTEST_SKIP() << "only wine's decoder is known to be bit-exact";
    const std::size_t held = held_by_wines_drain(2);
    struct Case {
        const char* file;
        std::uint32_t width;
        std::uint32_t height;
        std::size_t frames;
    };
    for (const Case c : {Case{"video_decode/h264_320x240.mp4", 320, 240, 60},
                         Case{"video_decode/h264_330x250.mp4", 330, 250, 36},
                         Case{"video_decode/h264_1920x1080.mp4", 1920, 1080, 10}}) {
        SCOPED_TRACE(c.file);
        const Mp4Video video = demux(read_fixture(c.file));
        const std::vector<std::uint32_t> expected = crc_lines(read_fixture(std::string(c.file) + ".crc32"));
        ASSERT_EQ(expected.size(), c.frames);
        ASSERT_EQ(video.packets.size(), c.frames);
        ASSERT_EQ(video.info.width, c.width);
        ASSERT_EQ(video.info.height, c.height);
        std::vector<std::int64_t> presentation;
        for (const DemuxedPacket& packet : video.packets) presentation.push_back(packet.record.pts);
        std::sort(presentation.begin(), presentation.end());

        const std::vector<Picture> pictures = decode(video);
        ASSERT_GE(pictures.size() + held, c.frames);
        ASSERT_LE(pictures.size(), c.frames);
        const std::size_t picture_bytes = std::size_t{c.width} * c.height + 2 * ((c.width + 1) / 2) * ((c.height + 1) / 2);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const Picture& picture = pictures[i];
            EXPECT_EQ(picture.record.width, c.width) << "picture " << i;
            EXPECT_EQ(picture.record.height, c.height) << "picture " << i;
            EXPECT_EQ(picture.record.pts, presentation[i]) << "picture " << i;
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
