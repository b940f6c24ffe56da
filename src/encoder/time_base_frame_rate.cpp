#include "encoder/time_base_frame_rate.hpp"

#include <numeric>

namespace tavrinel::encoder {
namespace {

constexpr std::uint64_t kClockRate = 300;

}  // namespace

FrameRate frame_rate_of_time_base(std::uint64_t time_base_num, std::uint32_t time_base_den) {
    if (time_base_num == 0 || time_base_den == 0) return FrameRate{};
    const std::uint64_t divisor = std::gcd(time_base_num, std::uint64_t{time_base_den});
    const std::uint64_t num = time_base_den / divisor;
    const std::uint64_t den = time_base_num / divisor;
    // Ticks per second, rounded up: above the clock rate the ticks are not frames.
    if ((num + den - 1) / den > kClockRate || den > 0xFFFFFFFFull) return FrameRate{};
    return FrameRate{static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(den)};
}

std::uint32_t whole_frame_rate(FrameRate rate) {
    return static_cast<std::uint32_t>((std::uint64_t{rate.numerator} + rate.denominator - 1) / rate.denominator);
}

}  // namespace tavrinel::encoder
