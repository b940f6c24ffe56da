#pragma once
// The frame rate an encoder's rate controller and level choice are told, from the stream's time
// base. A time base that is a frame interval (1/30, 1001/30000) gives its inverse; one finer than
// 300 ticks per second is a clock (1/90000, 1/1000) and says nothing of the frame rate, so 60
// frames per second is assumed, as is for a time base that cannot be told at all. Telling a rate
// controller 90,000 frames per second would starve every frame of bits.

#include <cstdint>

namespace tavrinel::encoder {

struct FrameRate {
    std::uint32_t numerator = 60;
    std::uint32_t denominator = 1;

    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// Reduced; never a zero term.
FrameRate frame_rate_of_time_base(std::uint64_t time_base_num, std::uint32_t time_base_den);

// The same rate rounded up to whole frames per second, for the codecs' level tables.
std::uint32_t whole_frame_rate(FrameRate rate);

}  // namespace tavrinel::encoder
