#pragma once
// Packets and stream descriptions as the C records of the exports carry them, both ways.

#include <span>

#include "core/codec.hpp"
#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "support/framing_test_support.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::testing {

// A copy of what a C record says.
inline MediaPacket packet_record(const TavrinelPacket& p) {
    MediaPacket packet = media_packet(p.stream_id, p.pts, p.dts, p.duration, p.keyframe != 0,
                                      std::span<const std::uint8_t>(p.data, p.len));
    packet.discard = p.discard != 0;
    return packet;
}

inline StreamInfo stream_record(const TavrinelStreamInfo& s) {
    StreamInfo info;
    info.kind = s.is_video != 0 ? StreamKind::Video : StreamKind::Audio;
    info.codec = codec_from_u32(s.codec).value();
    info.stream_id = s.stream_id;
    info.time_base = {s.timebase.num, s.timebase.den};
    info.width = s.width;
    info.height = s.height;
    info.sample_rate = s.sample_rate;
    info.channels = s.channels;
    info.codec_config = Bytes::copy_of({s.codec_config, s.codec_config_len});
    return info;
}

// The C record of a packet; it points into the packet's payload.
inline TavrinelPacket packet_of(const MediaPacket& r) {
    TavrinelPacket p{};
    p.stream_id = r.stream_id;
    p.pts = r.pts;
    p.dts = r.dts;
    p.duration = r.duration;
    p.keyframe = r.keyframe ? 1 : 0;
    p.discard = r.discard ? 1 : 0;
    p.data = r.payload.empty() ? nullptr : r.payload.data();
    p.len = r.payload.size();
    return p;
}

}  // namespace tavrinel::testing
