#pragma once
// A push reader (push_bytes, poll_packet, streams): any bytes, pushed whole and in pieces of a size
// the input picks, must give the same packets and streams, and never fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/media_packet.hpp"
#include "core/stream_info.hpp"

namespace push_reader_fuzz {

struct Output {
    std::vector<tavrinel::MediaPacket> packets;
    std::vector<tavrinel::StreamInfo> streams;
};

inline bool same(const tavrinel::MediaPacket& a, const tavrinel::MediaPacket& b) {
    return a.payload == b.payload && a.pts == b.pts && a.dts == b.dts &&
           a.duration == b.duration && a.stream_id == b.stream_id && a.keyframe == b.keyframe &&
           a.discard == b.discard;
}

inline bool same(const tavrinel::StreamInfo& a, const tavrinel::StreamInfo& b) {
    return a.kind == b.kind && a.codec == b.codec && a.stream_id == b.stream_id &&
           a.time_base == b.time_base && a.sample_rate == b.sample_rate &&
           a.channels == b.channels && a.codec_config == b.codec_config;
}

template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!push_reader_fuzz::same(a[i], b[i])) return false;
    }
    return true;
}

template <class Reader>
Output read(std::span<const std::uint8_t> input, std::size_t chunk) {
    Reader reader;
    Output out;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        const auto piece = input.subspan(at, std::min(chunk, input.size() - at));
        if (!reader.push_bytes(piece).ok()) std::abort();  // far below the input limit
        while (auto packet = reader.poll_packet()) out.packets.push_back(std::move(*packet));
    }
    out.streams = reader.streams();
    return out;
}

}  // namespace push_reader_fuzz

// The whole harness for one reader type; the input's first byte picks the piece size.
template <class Reader>
int fuzz_push_reader(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = std::size_t{data[0]} % 64 + 1;
    // A fresh allocation of exactly the input, so a read past its end is caught.
    const std::vector<std::uint8_t> input(data + 1, data + size);
    using namespace push_reader_fuzz;
    const Output whole = read<Reader>(input, input.empty() ? 1 : input.size());
    const Output pieces = read<Reader>(input, chunk);
    if (!same(whole.packets, pieces.packets) || !same(whole.streams, pieces.streams)) std::abort();
    return 0;
}
