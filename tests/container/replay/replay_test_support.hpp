#pragma once
// Helpers shared by the replay tests: 128-bit values in decimal, and packets with a payload that
// names them.

#include <cstdint>
#include <string>

#include "container/replay/replay_packet.hpp"
#include "container/replay/time_conversion.hpp"

namespace tavrinel::container::replay::testing {

// The decimal text of a 128-bit value, so expectations read as numbers and failures print them.
inline std::string dec(Int128 value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    std::string digits;
    while (value != 0) {
        const int digit = static_cast<int>(value % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
        value /= 10;
    }
    return negative ? "-" + digits : digits;
}

struct PacketSpec {
    std::uint32_t stream_id = 0;
    std::int64_t dts = 0;
    std::int64_t pts = 0;
    bool keyframe = false;
    std::uint32_t size = 1;
};

// An in-memory packet whose payload is size bytes of the low byte of its dts.
inline ReplayPacket held(const PacketSpec& s) {
    MediaPacket p;
    p.stream_id = s.stream_id;
    p.dts = s.dts;
    p.pts = s.pts;
    p.duration = 1;
    p.keyframe = s.keyframe;
    if (s.size != 0) {
        std::vector<std::uint8_t> bytes(s.size, static_cast<std::uint8_t>(s.dts));
        p.payload = Bytes::adopt(std::move(bytes));
    }
    return p;
}

// Video-style shorthand: keyframe or not, pts equal to dts.
inline ReplayPacket key(std::uint32_t stream, std::int64_t dts, std::uint32_t size = 1) {
    return held({stream, dts, dts, true, size});
}
inline ReplayPacket delta(std::uint32_t stream, std::int64_t dts, std::uint32_t size = 1) {
    return held({stream, dts, dts, false, size});
}

}  // namespace tavrinel::container::replay::testing
