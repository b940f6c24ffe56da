#pragma once
// Conversions between the C records and the internal packet, stream and time-base types.

#include <optional>

#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"
#include "tavrinel/common.h"

namespace tavrinel::ffi {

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
