#pragma once
// Polling a push reader (core/push_reader.hpp) in tests: every packet it has ready, or the error
// it reports next.

#include <optional>
#include <utility>
#include <vector>

#include "core/media_packet.hpp"
#include "core/push_reader.hpp"

namespace tavrinel::testing {

// Every packet the reader has ready, passing over the errors it reports (after each it has moved
// past the bytes at fault or stopped for good, so polling again makes progress).
template <PushReader Reader>
std::vector<MediaPacket> poll_all(Reader& reader) {
    std::vector<MediaPacket> packets;
    for (;;) {
        auto polled = reader.poll_packet();
        if (!polled.ok()) continue;
        if (!polled.value()) return packets;
        packets.push_back(std::move(*polled.value()));
    }
}

// The error the reader reports before its next packet, if any; the packets before it are dropped.
template <PushReader Reader>
std::optional<typename Reader::Error> next_error(Reader& reader) {
    for (;;) {
        auto polled = reader.poll_packet();
        if (!polled.ok()) return polled.error();
        if (!polled.value()) return std::nullopt;
    }
}

}  // namespace tavrinel::testing
