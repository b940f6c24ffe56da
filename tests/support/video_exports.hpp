#pragma once
// The video exports as a host strings them together, for the tests through the shared library:
// an MP4 file's video stream read with the demuxer exports, and its packets decoded with a
// decode session, the pictures polled after every push and after the flush.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tavrinel/tavrinel.h"

namespace tavrinel::testing::video_exports {

struct Picture {
    TavrinelDecodedVideoFrame record{};
    std::vector<std::uint8_t> bytes;
};

// Every picture ready now.
inline void poll_all(TavrinelDecodeSession* session, std::vector<Picture>& out) {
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

inline Mp4Video demux(const std::vector<std::uint8_t>& file) {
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
inline std::vector<Picture> decode(const Mp4Video& video) {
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

}  // namespace tavrinel::testing::video_exports
