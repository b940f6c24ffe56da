#pragma once
// A clip cut from the replay ring. It holds its own references to the packet payloads, so it
// outlives the ring it was cut from.

#include <vector>

#include "core/media_packet.hpp"

namespace tavrinel::container::replay {

class ReplayClip {
public:
    ReplayClip() = default;
    explicit ReplayClip(std::vector<MediaPacket> packets) : packets_(std::move(packets)) {}

    const std::vector<MediaPacket>& packets() const { return packets_; }

private:
    std::vector<MediaPacket> packets_;
};

}  // namespace tavrinel::container::replay
