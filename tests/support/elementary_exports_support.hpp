#pragma once
// Helpers for the tests of the FLV, ADTS, MP3 and Ogg exports: each reader family's exports as one
// table, comparable copies of the records they hand out, reading an input through them in every
// chunking, and writing packets through the writers.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/c_records.hpp"
#include "support/chunked_push.hpp"
#include "support/framing_test_support.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::testing {

// Takes over a buffer the library handed out (NULL exactly when empty).
inline std::vector<std::uint8_t> take_buffer(std::uint8_t* data, std::size_t len) {
    EXPECT_EQ(data == nullptr, len == 0);
    std::vector<std::uint8_t> copy(data, data + len);
    tavrinel_buffer_free(data, len);
    return copy;
}

// Calls an export that hands out bytes, expects it to succeed, and takes over what it handed out.
template <class H>
std::vector<std::uint8_t> take_output(std::int32_t (*hand_out)(H*, std::uint8_t**, std::size_t*),
                                      H* handle) {
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(hand_out(handle, &data, &len), 0);
    return take_buffer(data, len);
}

// A packet carrying only a payload; it points into `payload`.
inline TavrinelPacket payload_packet(std::span<const std::uint8_t> payload) {
    TavrinelPacket p{};
    p.data = payload.empty() ? nullptr : payload.data();
    p.len = payload.size();
    return p;
}

// One reader family's exports.
template <class H>
struct ReaderApi {
    H* (*create)();
    std::int32_t (*push)(H*, const std::uint8_t*, std::size_t);
    std::int32_t (*poll)(H*, TavrinelPacket*, std::uint8_t*);
    std::size_t (*stream_count)(H*);
    std::int32_t (*stream_at)(H*, std::size_t, TavrinelStreamInfo*);
    void (*close)(H*);
};

inline const ReaderApi<TavrinelFlvDemuxer> kFlv = {
    tavrinel_flv_demuxer_create,      tavrinel_flv_demuxer_push_bytes,
    tavrinel_flv_demuxer_poll_packet, tavrinel_flv_demuxer_stream_count,
    tavrinel_flv_demuxer_stream_at,   tavrinel_flv_demuxer_close};
inline const ReaderApi<TavrinelAdtsDemuxer> kAdts = {
    tavrinel_adts_demuxer_create,      tavrinel_adts_demuxer_push_bytes,
    tavrinel_adts_demuxer_poll_packet, tavrinel_adts_demuxer_stream_count,
    tavrinel_adts_demuxer_stream_at,   tavrinel_adts_demuxer_close};
inline const ReaderApi<TavrinelMp3Demuxer> kMp3 = {
    tavrinel_mp3_demuxer_create,      tavrinel_mp3_demuxer_push_bytes,
    tavrinel_mp3_demuxer_poll_packet, tavrinel_mp3_demuxer_stream_count,
    tavrinel_mp3_demuxer_stream_at,   tavrinel_mp3_demuxer_close};
inline const ReaderApi<TavrinelOggDemuxer> kOgg = {
    tavrinel_ogg_demuxer_create,      tavrinel_ogg_demuxer_push_bytes,
    tavrinel_ogg_demuxer_poll_packet, tavrinel_ogg_demuxer_stream_count,
    tavrinel_ogg_demuxer_stream_at,   tavrinel_ogg_demuxer_close};

// Polls every ready packet into `out`, freeing each record.
template <class H>
void drain(const ReaderApi<H>& api, H* reader, ReaderOutput& out) {
    for (;;) {
        TavrinelPacket p{};
        std::uint8_t has_item = 7;
        ASSERT_EQ(api.poll(reader, &p, &has_item), 0);
        if (has_item == 0) return;
        ASSERT_EQ(has_item, 1);
        out.packets.push_back(packet_record(p));
        tavrinel_packet_free(&p);
    }
}

template <class H>
void collect_streams(const ReaderApi<H>& api, H* reader, ReaderOutput& out) {
    const std::size_t n = api.stream_count(reader);
    for (std::size_t i = 0; i < n; ++i) {
        TavrinelStreamInfo s{};
        ASSERT_EQ(api.stream_at(reader, i, &s), 0);
        out.streams.push_back(stream_record(s));
        tavrinel_stream_info_free(&s);
    }
}

// Reads the input through a reader's exports in pieces of `chunk` bytes.
template <class H>
ReaderOutput read_through(const ReaderApi<H>& api, std::span<const std::uint8_t> input,
                          std::size_t chunk) {
    H* reader = api.create();
    EXPECT_NE(reader, nullptr);
    ReaderOutput out;
    push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
        EXPECT_EQ(api.push(reader, piece.data(), piece.size()), 0);
        drain(api, reader, out);
    });
    drain(api, reader, out);
    collect_streams(api, reader, out);
    api.close(reader);
    return out;
}

// Every chunking, which must agree.
template <class H>
ReaderOutput read_through(const ReaderApi<H>& api, std::span<const std::uint8_t> input) {
    return expect_chunking_invariant(
        [&](std::size_t chunk) { return read_through(api, input, chunk); });
}

// Track records pointing into `config`.
inline TavrinelVideoTrackConfig video_track(std::uint32_t codec,
                                            std::span<const std::uint8_t> config) {
    TavrinelVideoTrackConfig c{};
    c.codec = codec;
    c.codec_config = config.data();
    c.codec_config_len = config.size();
    return c;
}

inline TavrinelAudioTrackConfig audio_track(std::uint32_t codec,
                                            std::span<const std::uint8_t> config) {
    TavrinelAudioTrackConfig c{};
    c.codec = codec;
    c.codec_config = config.data();
    c.codec_config_len = config.size();
    return c;
}

// An FLV writer through its exports, closed at the end of the scope.
struct FlvWriter {
    FlvWriter() : muxer(tavrinel_flv_muxer_create()) {}
    ~FlvWriter() { tavrinel_flv_muxer_close(muxer); }
    FlvWriter(const FlvWriter&) = delete;
    FlvWriter& operator=(const FlvWriter&) = delete;

    std::vector<std::uint8_t> header(std::uint8_t has_audio, std::uint8_t has_video) {
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(tavrinel_flv_muxer_write_header(muxer, has_audio, has_video, &data, &len), 0);
        return take_buffer(data, len);
    }
    std::vector<std::uint8_t> push(const MediaPacket& r) {
        const TavrinelPacket p = packet_of(r);
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(tavrinel_flv_muxer_push_packet(muxer, &p, &data, &len), 0);
        return take_buffer(data, len);
    }

    TavrinelFlvMuxer* muxer;
};

// A file with an H.264 video track and an AAC audio track through the FLV writer's exports: the
// header, then each packet's tags.
inline std::vector<std::uint8_t> write_flv(std::span<const std::uint8_t> avc_config,
                                           std::span<const std::uint8_t> aac_config,
                                           const std::vector<MediaPacket>& packets) {
    FlvWriter w;
    const TavrinelVideoTrackConfig video = video_track(TAVRINEL_CODEC_H264, avc_config);
    const TavrinelAudioTrackConfig audio = audio_track(TAVRINEL_CODEC_AAC, aac_config);
    EXPECT_EQ(tavrinel_flv_muxer_add_video_track(w.muxer, &video), 0);
    EXPECT_EQ(tavrinel_flv_muxer_add_audio_track(w.muxer, &audio), 0);
    std::vector<std::uint8_t> file = w.header(1, 1);
    for (const MediaPacket& r : packets) {
        const std::vector<std::uint8_t> tags = w.push(r);
        file.insert(file.end(), tags.begin(), tags.end());
    }
    return file;
}

// The packets' payloads as ADTS frames, through the writer's exports.
inline std::vector<std::uint8_t> write_adts(std::uint32_t sample_rate, std::uint8_t channels,
                                            const std::vector<MediaPacket>& packets) {
    TavrinelAdtsMuxer* muxer = tavrinel_adts_muxer_create(sample_rate, channels);
    EXPECT_NE(muxer, nullptr);
    for (const MediaPacket& r : packets) {
        const TavrinelPacket p = payload_packet(r.payload);
        EXPECT_EQ(tavrinel_adts_muxer_push_packet(muxer, &p), 0);
    }
    std::vector<std::uint8_t> file = take_output(tavrinel_adts_muxer_poll_bytes, muxer);
    tavrinel_adts_muxer_close(muxer);
    return file;
}

// The packets' payloads, whole MP3 frames as the reader hands them out, through the writer's
// exports, which take them as they are.
inline std::vector<std::uint8_t> write_mp3(const TavrinelMp3Format& format,
                                           const std::vector<MediaPacket>& packets) {
    TavrinelMp3Muxer* muxer = tavrinel_mp3_muxer_create(&format);
    EXPECT_NE(muxer, nullptr);
    std::vector<std::uint8_t> file;
    for (const MediaPacket& r : packets) {
        const std::uint8_t padding = 0;
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(tavrinel_mp3_muxer_write_frame(muxer, r.payload.data(), r.payload.size(),
                                                 padding, &data, &len),
                  0);
        const std::vector<std::uint8_t> frame = take_buffer(data, len);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    tavrinel_mp3_muxer_close(muxer);
    return file;
}

// A stream's header packet, then its packets with the last one ending the stream, as Ogg pages
// through the writer's exports.
inline std::vector<std::uint8_t> write_ogg(std::uint32_t serial,
                                           std::span<const std::uint8_t> header,
                                           const std::vector<MediaPacket>& packets) {
    TavrinelOggMuxer* muxer = tavrinel_ogg_muxer_create(serial);
    EXPECT_NE(muxer, nullptr);
    const TavrinelPacket head = payload_packet(header);
    EXPECT_EQ(tavrinel_ogg_muxer_push_packet(muxer, &head), 0);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        TavrinelPacket p = packet_of(packets[i]);
        p.discard = i + 1 == packets.size() ? 1 : 0;
        EXPECT_EQ(tavrinel_ogg_muxer_push_packet(muxer, &p), 0);
    }
    std::vector<std::uint8_t> file = take_output(tavrinel_ogg_muxer_poll_bytes, muxer);
    tavrinel_ogg_muxer_close(muxer);
    return file;
}

}  // namespace tavrinel::testing
