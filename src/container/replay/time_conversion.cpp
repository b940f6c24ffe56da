#include "container/replay/time_conversion.hpp"

#include <limits>

#include "core/fault.hpp"

namespace tavrinel::container::replay {

namespace {

Int128 saturating_mul(Int128 a, std::int64_t positive) {
    if (a > kInt128Max / positive) return kInt128Max;
    if (a < kInt128Min / positive) return kInt128Min;
    return a * positive;
}

Int128 saturating_add(Int128 a, Int128 b) {
    if (b > 0 && a > kInt128Max - b) return kInt128Max;
    if (b < 0 && a < kInt128Min - b) return kInt128Min;
    return a + b;
}

constexpr Int128 kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr Int128 kI64Min = std::numeric_limits<std::int64_t>::min();

}  // namespace

Int128 ts_to_ns(std::int64_t ts, std::uint64_t num, std::uint32_t den) {
    TAV_CHECK(den != 0);
    // |ts * num| < 2^127, so the tick product itself always fits. Splitting it by den first,
    // ts * num = q * den + r, keeps the multiplication by 10^9 exact:
    // floor(ts * num * 10^9 / den) = q * 10^9 + floor(r * 10^9 / den), with r * 10^9 < 2^62.
    const Int128 ticks = static_cast<Int128>(ts) * static_cast<Int128>(num);
    const FloorDivision split = floor_divide(ticks, den);
    const Int128 fraction = split.remainder * kNanosPerSecond / den;
    return saturating_add(saturating_mul(split.quotient, kNanosPerSecond), fraction);
}

std::int64_t ns_to_ts(Int128 ns, std::uint64_t num, std::uint32_t den) {
    TAV_CHECK(num != 0);
    // The nearest tick is floor((ns * den + unit / 2) / unit) with unit = num * 10^9 (< 2^94).
    // With ns = q * unit + r: q * den + floor((r * den + unit / 2) / unit), the second term in
    // [0, den], and r * den < 2^126, so nothing overflows.
    const Int128 unit = static_cast<Int128>(num) * kNanosPerSecond;
    const FloorDivision split = floor_divide(ns, unit);
    if (split.quotient > kI64Max) return std::numeric_limits<std::int64_t>::max();
    if (split.quotient < kI64Min) return std::numeric_limits<std::int64_t>::min();
    const Int128 nearest = split.quotient * den + (split.remainder * den + unit / 2) / unit;
    return static_cast<std::int64_t>(clamp_wide(nearest, kI64Min, kI64Max));
}

Int128 saturating_sub(Int128 a, Int128 b) {
    if (b > 0 && a < kInt128Min + b) return kInt128Min;
    if (b < 0 && a > kInt128Max + b) return kInt128Max;
    return a - b;
}

std::uint64_t clamp_to_u64(Int128 ns) {
    const Int128 max = std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(clamp_wide(ns, 0, max));
}

}  // namespace tavrinel::container::replay
