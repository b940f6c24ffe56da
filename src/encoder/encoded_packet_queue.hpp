#pragma once
// A backend's first-in first-out queue of the packets it produced, unbounded: encode and finish
// append, poll takes the front whole.

#include <deque>
#include <optional>
#include <utility>

#include "core/media_packet.hpp"

namespace tavrinel::encoder {

class EncodedPacketQueue {
public:
    void push(MediaPacket packet) { packets_.push_back(std::move(packet)); }

    std::optional<MediaPacket> pop() {
        if (packets_.empty()) return std::nullopt;
        MediaPacket front = std::move(packets_.front());
        packets_.pop_front();
        return front;
    }

    std::size_t size() const { return packets_.size(); }
    bool empty() const { return packets_.empty(); }

private:
    std::deque<MediaPacket> packets_;
};

}  // namespace tavrinel::encoder
