#pragma once
// A clip cut from the replay ring: its packets merged in decode order with their times rebased,
// and its duration. It holds its own references to the payloads (or copies of the stored
// references), so it outlives the ring it was cut from and never changes.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "container/replay/replay_packet.hpp"

namespace tavrinel::container::replay {

struct ClipDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;  // below 1,000,000,000

    friend bool operator==(const ClipDuration&, const ClipDuration&) = default;
};

class ReplayClip {
public:
    ReplayClip() = default;
    explicit ReplayClip(std::vector<ReplayPacket> packets, ClipDuration duration = {})
        : packets_(std::move(packets)), duration_(duration) {}

    const std::vector<ReplayPacket>& packets() const { return packets_; }
    ClipDuration duration() const { return duration_; }
    // Whole milliseconds, rounded down, saturated at 2^64 - 1.
    std::uint64_t duration_ms() const {
        const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t millis = duration_.nanos / 1'000'000;
        if (duration_.seconds > (max - millis) / 1000) return max;
        return duration_.seconds * 1000 + millis;
    }

private:
    std::vector<ReplayPacket> packets_;
    ClipDuration duration_;
};

}  // namespace tavrinel::container::replay
