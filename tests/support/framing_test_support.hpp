#pragma once
// Helpers for the FLV, ADTS, MPEG audio and MPEG-TS tests: hex literals, fixtures, packets and
// stream descriptions built from the fields the tests name, and what a push reader hands out
// (packets and streams), gathered while its input arrives in chunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "support/chunked_push.hpp"
#include "support/media_print.hpp"
#include "support/push_reader_polling.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::testing {

inline std::vector<std::uint8_t> concat(
    std::initializer_list<std::span<const std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A packet as a reader hands it out, from the fields the tests name.
inline MediaPacket media_packet(std::uint32_t stream_id, std::int64_t pts, std::int64_t dts,
                                std::int64_t duration, bool keyframe,
                                std::span<const std::uint8_t> payload) {
    MediaPacket packet;
    packet.payload = Bytes::copy_of(payload);
    packet.pts = pts;
    packet.dts = dts;
    packet.duration = duration;
    packet.stream_id = stream_id;
    packet.keyframe = keyframe;
    return packet;
}

inline StreamInfo audio_stream(Codec codec, std::uint32_t stream_id, TimeBase time_base,
                               std::uint32_t sample_rate, std::uint16_t channels,
                               std::span<const std::uint8_t> config) {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = codec;
    info.stream_id = stream_id;
    info.time_base = time_base;
    info.sample_rate = sample_rate;
    info.channels = channels;
    info.codec_config = Bytes::copy_of(config);
    return info;
}

inline StreamInfo video_stream(Codec codec, std::uint32_t stream_id, TimeBase time_base,
                               std::span<const std::uint8_t> config) {
    StreamInfo info = audio_stream(codec, stream_id, time_base, 0, 0, config);
    info.kind = StreamKind::Video;
    return info;
}

struct ReaderOutput {
    std::vector<MediaPacket> packets;
    std::vector<StreamInfo> streams;

    friend bool operator==(const ReaderOutput&, const ReaderOutput&) = default;
};

inline void PrintTo(const ReaderOutput& out, std::ostream* os) {
    *os << out.packets.size() << " packets, " << out.streams.size() << " streams";
}

// Pushes the input into a fresh Reader in pieces of `chunk` bytes, polling every packet that is
// ready after each piece, and returns what came out. Every push must be accepted.
template <PushReader Reader>
ReaderOutput read_in_chunks(std::span<const std::uint8_t> input, std::size_t chunk) {
    Reader reader;
    ReaderOutput out;
    const auto drain = [&] {
        for (MediaPacket& packet : poll_all(reader)) out.packets.push_back(std::move(packet));
    };
    push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
        EXPECT_TRUE(reader.push_bytes(piece).ok());
        drain();
    });
    drain();
    out.streams = reader.streams();
    return out;
}

// read_in_chunks for every chunk size, which must all agree; returns the common output.
template <PushReader Reader>
ReaderOutput read_all_chunkings(std::span<const std::uint8_t> input) {
    return expect_chunking_invariant(
        [&](std::size_t chunk) { return read_in_chunks<Reader>(input, chunk); });
}

}  // namespace tavrinel::testing
