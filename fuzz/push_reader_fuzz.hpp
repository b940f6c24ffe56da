#pragma once
// A push reader (core/push_reader.hpp): any bytes, pushed whole and in pieces of a size the input
// picks, must give the same packets, errors and streams, and never fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/media_packet.hpp"
#include "core/push_reader.hpp"
#include "core/stream_info.hpp"

namespace push_reader_fuzz {

struct Output {
    std::vector<tavrinel::MediaPacket> packets;
    std::size_t errors = 0;
    std::vector<tavrinel::StreamInfo> streams;

    friend bool operator==(const Output&, const Output&) = default;
};

template <tavrinel::PushReader Reader>
Output read(std::span<const std::uint8_t> input, std::size_t chunk) {
    Reader reader;
    Output out;
    const auto drain = [&] {
        for (;;) {
            auto polled = reader.poll_packet();
            // After an error the reader has moved on or stopped, so polling again makes progress.
            if (!polled.ok()) {
                ++out.errors;
                continue;
            }
            if (!polled.value()) return;
            out.packets.push_back(std::move(*polled.value()));
        }
    };
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        const auto piece = input.subspan(at, std::min(chunk, input.size() - at));
        if (!reader.push_bytes(piece).ok()) std::abort();  // far below the input limit
        drain();
    }
    out.streams = reader.streams();
    return out;
}

}  // namespace push_reader_fuzz

// The whole harness for one reader type; the input's first byte picks the piece size.
template <tavrinel::PushReader Reader>
int fuzz_push_reader(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = std::size_t{data[0]} % 64 + 1;
    // A fresh allocation of exactly the input, so a read past its end is caught.
    const std::vector<std::uint8_t> input(data + 1, data + size);
    using push_reader_fuzz::read;
    if (read<Reader>(input, input.empty() ? 1 : input.size()) != read<Reader>(input, chunk)) {
        std::abort();
    }
    return 0;
}
