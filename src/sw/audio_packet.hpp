#pragma once
// The packet an audio encoder makes of one block: every audio packet is a sync sample whose
// decode time is its presentation time.

#include <cstdint>
#include <utility>

#include "core/audio_frame.hpp"
#include "core/media_packet.hpp"

namespace tavrinel::sw {

inline MediaPacket audio_packet(Bytes payload, const AudioFrame& frame, std::uint32_t stream_id) {
    MediaPacket packet;
    packet.payload = std::move(payload);
    packet.pts = frame.pts;
    packet.dts = frame.pts;
    packet.duration = frame.duration;
    packet.stream_id = stream_id;
    packet.keyframe = true;
    return packet;
}

}  // namespace tavrinel::sw
