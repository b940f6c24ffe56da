#pragma once
// Granule positions and packet times are signed 64-bit; sums and differences of them saturate at
// the ends of that range instead of overflowing.

#include <cstdint>
#include <limits>

namespace tavrinel::container::ogg {

__extension__ typedef __int128 Int128;

inline std::int64_t saturate(Int128 value) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    if (value < kMin) return kMin;
    if (value > kMax) return kMax;
    return static_cast<std::int64_t>(value);
}

inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    return saturate(static_cast<Int128>(a) + b);
}

inline std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    return saturate(static_cast<Int128>(a) - b);
}

}  // namespace tavrinel::container::ogg
