#pragma once
// Conversions between the C records and the internal packet, stream and time-base types.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"
#include "tavrinel/common.h"

namespace tavrinel::ffi {

// Enumerations that cross the C boundary as their numbers (Codec, PixelFormat, SampleFormat) pin
// the header's constants with this: each (value, constant) pair in turn is its own index twice.
template <class Enum, std::size_t N>
constexpr bool values_match_c_constants(const std::pair<Enum, std::uint32_t> (&pairs)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(pairs[i].first) != i || pairs[i].second != i) return false;
    }
    return true;
}

inline TimeBase time_base_from_c(const TavrinelTimeBase& tb) { return {tb.num, tb.den}; }

inline TavrinelTimeBase time_base_to_c(const TimeBase& tb) {
    TavrinelTimeBase out{};
    out.num = tb.num;
    out.den = tb.den;
    return out;
}

// Packet in: copies the payload. None when data is NULL with a non-zero length (invalid
// argument). Any non-zero keyframe or discard byte is taken as set.
std::optional<MediaPacket> packet_from_c(const TavrinelPacket& record);

// Packet out: the payload is copied into a fresh allocation first, so on a failure the record is
// left as it was.
void packet_to_c(const MediaPacket& packet, TavrinelPacket& record);
// The same, but a payload that is a whole heap block of its own becomes the record's data as it
// is, without a copy.
void move_packet_to_c(MediaPacket&& packet, TavrinelPacket& record);

// Stream out: the configuration is copied into a fresh allocation (NULL and 0 when empty).
void stream_info_to_c(const StreamInfo& info, TavrinelStreamInfo& record);

}  // namespace tavrinel::ffi
