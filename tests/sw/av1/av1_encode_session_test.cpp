#include <gtest/gtest.h>

#include <vector>

#include "sw/av1/av1_encode_session.hpp"
#include "sw/av1/av1_test_support.hpp"

namespace tavrinel::sw::av1 {
namespace {

Av1EncodeConfig config_of(std::uint32_t width, std::uint32_t height) {
    Av1EncodeConfig config;
    config.width = width;
    config.height = height;
    config.speed_preset = 10;
    return config;
}

VideoFrame picture(std::uint32_t width, std::uint32_t height, std::size_t bytes,
                   std::uint8_t seed = 0) {
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + seed * 3);
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixel_format = PixelFormat::Yuv420Planar;
    frame.storage = Bytes::adopt(std::move(data));
    return frame;
}

TEST(Av1EncodeError, Texts) {
    EXPECT_EQ(Av1EncodeError::unsupported_input().message(),
              "unsupported AV1 encode input (pixel format or storage kind)");
    EXPECT_EQ(Av1EncodeError::invalid_config("x").message(),
              "invalid AV1 encoder configuration: x");
    EXPECT_EQ(Av1EncodeError::invalid_input().message(),
              "invalid AV1 encode input (dimensions or buffer size mismatch)");
    EXPECT_EQ(Av1EncodeError::backend().message(), "rav1e backend failure");
    EXPECT_EQ(Av1EncodeError::closed().message(), "AV1 encoder session closed");
}

TEST(Av1EncodeSession, OpenRefusesBadConfigurationsWithOurText) {
    struct Case {
        const char* name;
        Av1EncodeConfig config;
        const char* message;
    };
    Av1EncodeConfig negative = config_of(64, 64);
    negative.bitrate = -1;
    Av1EncodeConfig zero_den = config_of(64, 64);
    zero_den.time_base = {1, 0};
    Av1EncodeConfig zero_num = config_of(64, 64);
    zero_num.time_base = {0, 30};
    Av1EncodeConfig wide_num = config_of(64, 64);
    wide_num.time_base = {std::uint64_t{1} << 32, 30};
    const Case cases[] = {
        {"negative bitrate", negative,
         "invalid AV1 encode input (dimensions or buffer size mismatch)"},
        {"narrow", config_of(15, 64),
         "invalid AV1 encoder configuration: invalid width 15 (expected >= 16, <= 65535)"},
        {"tall", config_of(64, 65536),
         "invalid AV1 encoder configuration: invalid height 65536 (expected >= 16, <= 65535)"},
        {"zero denominator", zero_den,
         "invalid AV1 encoder configuration: invalid time base denominator 0 (expected > 0)"},
        {"zero numerator", zero_num,
         "invalid AV1 encoder configuration: invalid time base numerator 0 (expected > 0, <= "
         "4294967295)"},
        {"numerator beyond 32 bits", wide_num,
         "invalid AV1 encoder configuration: invalid time base numerator 4294967296 (expected > "
         "0, <= 4294967295)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = Av1EncodeSession::open(c.config);
        ASSERT_FALSE(session.ok());
        EXPECT_EQ(session.error().message(), c.message);
    }
    EXPECT_TRUE(Av1EncodeSession::open(config_of(16, 16)).ok());
}

TEST(Av1EncodeSession, RefusesFramesInCheckOrder) {
    auto session = Av1EncodeSession::open(config_of(65, 49));
    ASSERT_TRUE(session.ok());
    const std::size_t size = 65 * 49 + 2 * 33 * 25;
    ASSERT_EQ(size, 4835U);
    VideoFrame nv12 = picture(65, 49, 7);
    nv12.pixel_format = PixelFormat::Nv12;
    VideoFrame gpu = picture(65, 49, 0);
    gpu.storage = GpuFrameHandle{};
    struct Case {
        const char* name;
        VideoFrame frame;
        Av1EncodeError error;
    };
    const Case cases[] = {
        {"NV12, before its size", nv12, Av1EncodeError::unsupported_input()},
        {"other dimensions", picture(64, 49, size), Av1EncodeError::invalid_input()},
        {"a GPU frame", gpu, Av1EncodeError::unsupported_input()},
        {"a byte short", picture(65, 49, size - 1), Av1EncodeError::invalid_input()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = session->send_frame(c.frame);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.error);
    }
    EXPECT_TRUE(session->send_frame(picture(65, 49, size)).ok());
}

TEST(Av1EncodeSession, CountsPicturesAndCompletesTheAv1cRecord) {
    auto session = Av1EncodeSession::open(config_of(64, 64));
    ASSERT_TRUE(session.ok());
    const StreamInfo& info = session->stream_info();
    EXPECT_EQ(info.codec, Codec::Av1);
    EXPECT_EQ(info.time_base, (TimeBase{1, 30}));
    EXPECT_EQ(info.width, 64U);
    ASSERT_FALSE(info.codec_config.empty());
    EXPECT_EQ(info.codec_config[0], 0x81);

    std::vector<MediaPacket> packets;
    constexpr int kPictures = 8;
    for (int i = 0; i < kPictures; ++i) {
        ASSERT_TRUE(session->send_frame(picture(64, 64, 6144, static_cast<std::uint8_t>(i))).ok());
        testing::receive_until_none(*session, packets);
    }
    session->flush();
    auto closed = session->send_frame(picture(64, 64, 6144));
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().message(), "AV1 encoder session closed");
    session->flush();
    testing::receive_until_none(*session, packets);

    ASSERT_EQ(packets.size(), static_cast<std::size_t>(kPictures));
    EXPECT_TRUE(packets[0].keyframe);
    std::vector<bool> seen(kPictures);
    for (const MediaPacket& packet : packets) {
        ASSERT_GE(packet.pts, 0);
        ASSERT_LT(packet.pts, kPictures);
        EXPECT_FALSE(seen[static_cast<std::size_t>(packet.pts)]);
        seen[static_cast<std::size_t>(packet.pts)] = true;
        EXPECT_EQ(packet.dts, packet.pts);
        EXPECT_EQ(packet.duration, 1);
        EXPECT_EQ(packet.stream_id, 0U);
    }
    EXPECT_EQ(packets[0].pts, 0);
    // The record now ends with the sequence header OBU (type 1) of the first key packet.
    const Bytes& record = session->stream_info().codec_config;
    ASSERT_GT(record.size(), 5U);
    EXPECT_EQ(record[0], 0x81);
    EXPECT_EQ((record[4] >> 3) & 0x0F, 1);
    EXPECT_FALSE(session->receive_packet()->has_value());
}

}  // namespace
}  // namespace tavrinel::sw::av1
