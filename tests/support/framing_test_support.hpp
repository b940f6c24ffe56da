#pragma once
// Helpers for the FLV, ADTS and MPEG audio tests: hex literals, fixtures, and comparable copies of
// what a push reader hands out (packets and streams), gathered while its input arrives in chunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "support/chunked_push.hpp"
#include "support/push_reader_polling.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::testing {

inline std::vector<std::uint8_t> concat(
    std::initializer_list<std::span<const std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct PacketRecord {
    std::uint32_t stream_id = 0;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::int64_t duration = 0;
    bool keyframe = false;
    bool discard = false;
    std::vector<std::uint8_t> payload;

    friend bool operator==(const PacketRecord&, const PacketRecord&) = default;
};

inline PacketRecord record_of(const MediaPacket& packet) {
    const auto payload = packet.payload.span();
    return {packet.stream_id, packet.pts,      packet.dts,
            packet.duration,  packet.keyframe, packet.discard,
            {payload.begin(), payload.end()}};
}

inline void PrintTo(const PacketRecord& p, std::ostream* os) {
    *os << "{stream " << p.stream_id << " pts " << p.pts << " dts " << p.dts << " duration "
        << p.duration << (p.keyframe ? " key" : "") << (p.discard ? " discard" : "") << " "
        << p.payload.size() << " bytes}";
}

struct StreamRecord {
    bool video = false;
    Codec codec = Codec::H264;
    std::uint32_t stream_id = 0;
    TimeBase time_base;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::vector<std::uint8_t> config;

    friend bool operator==(const StreamRecord&, const StreamRecord&) = default;
};

inline StreamRecord record_of(const StreamInfo& info) {
    const auto config = info.codec_config.span();
    return {info.is_video(), info.codec,       info.stream_id,
            info.time_base,  info.sample_rate, info.channels,
            {config.begin(), config.end()}};
}

inline void PrintTo(const StreamRecord& s, std::ostream* os) {
    *os << "{stream " << s.stream_id << (s.video ? " video " : " audio ") << "codec "
        << static_cast<int>(s.codec) << " time base " << s.time_base.num << "/" << s.time_base.den
        << " rate " << s.sample_rate << " channels " << s.channels << " config "
        << hex(s.config) << "}";
}

struct ReaderOutput {
    std::vector<PacketRecord> packets;
    std::vector<StreamRecord> streams;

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
        for (const MediaPacket& packet : poll_all(reader)) out.packets.push_back(record_of(packet));
    };
    push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
        EXPECT_TRUE(reader.push_bytes(piece).ok());
        drain();
    });
    drain();
    for (const StreamInfo& info : reader.streams()) out.streams.push_back(record_of(info));
    return out;
}

// read_in_chunks for every chunk size, which must all agree; returns the common output.
template <PushReader Reader>
ReaderOutput read_all_chunkings(std::span<const std::uint8_t> input) {
    return expect_chunking_invariant(
        [&](std::size_t chunk) { return read_in_chunks<Reader>(input, chunk); });
}

}  // namespace tavrinel::testing
