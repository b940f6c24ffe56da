#pragma once
// The bodies shared by every container push reader's exports (the generic demuxer, MPEG-TS, FLV,
// ADTS, MP3 and Ogg): push bytes, poll a packet, count and describe the streams. H is the C handle,
// a StateHandle over a PushReader (core/push_reader.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/media_packet.hpp"
#include "core/push_reader.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/records.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {

// A push past the reader's input bound is refused as invalid data, with nothing appended.
template <class H>
std::int32_t push_reader_bytes(H* handle, const std::uint8_t* data, std::size_t len) noexcept {
    using Family = ContainerFamily;
    return call<Family>(handle, {}, [&](H& h) -> std::int32_t {
        if (bad_data(data, len)) return Family::kInvalidArgument;
        return h.state.push_bytes(bytes_of(data, len)).ok() ? Family::kOk : TAVRINEL_CONTAINER_INVALID_DATA;
    });
}

// The next packet of the reader. After each error it reports, a reader has moved past the bytes at
// fault or stopped for good; malformed input is not reported through these exports, so the poll
// reads on past it.
template <PushReader R>
std::optional<MediaPacket> next_reader_packet(R& reader) {
    for (;;) {
        auto polled = reader.poll_packet();
        if (polled.ok()) return std::move(polled.value());
        if (reader.stopped()) return std::nullopt;
    }
}

template <class H>
std::int32_t poll_reader_packet(H* handle, TavrinelPacket* out, std::uint8_t* has_item) noexcept {
    using Family = ContainerFamily;
    return call<Family>(handle, {out, has_item}, [&](H& h) {
        std::optional<MediaPacket> packet = next_reader_packet(h.state);
        if (!packet) {
            *has_item = 0;
            return Family::kOk;
        }
        move_packet_to_c(std::move(*packet), *out);
        *has_item = 1;
        return Family::kOk;
    });
}

template <class H>
std::size_t reader_stream_count(H* handle) noexcept {
    return count(handle, [](const H& h) { return h.state.streams().size(); });
}

template <class H>
std::int32_t reader_stream_at(H* handle, std::size_t index, TavrinelStreamInfo* out) noexcept {
    using Family = ContainerFamily;
    return call<Family>(handle, {out}, [&](H& h) -> std::int32_t {
        const auto& streams = h.state.streams();
        if (index >= streams.size()) return Family::kInvalidArgument;
        stream_info_to_c(streams[index], *out);
        return Family::kOk;
    });
}

}  // namespace tavrinel::ffi
