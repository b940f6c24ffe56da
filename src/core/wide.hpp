#pragma once
// 128-bit integers, for the exact products of 64-bit times and rates before they are divided
// back down, and the floor division those conversions need.

namespace tavrinel {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

inline constexpr Int128 kInt128Max = static_cast<Int128>(~static_cast<UInt128>(0) >> 1);
inline constexpr Int128 kInt128Min = -kInt128Max - 1;

struct FloorDivision {
    Int128 quotient;   // rounded toward negative infinity
    Int128 remainder;  // 0 <= remainder < divisor

    friend bool operator==(const FloorDivision&, const FloorDivision&) = default;
};

// dividend = quotient * divisor + remainder, for divisor > 0. No step overflows, also for the
// smallest dividend.
constexpr FloorDivision floor_divide(Int128 dividend, Int128 divisor) {
    FloorDivision d{dividend / divisor, dividend % divisor};
    if (d.remainder < 0) {
        d.remainder += divisor;
        d.quotient -= 1;
    }
    return d;
}

}  // namespace tavrinel
