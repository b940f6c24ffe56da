#pragma once
// Timestamps to nanoseconds and back, in signed 128-bit arithmetic. The replay ring compares the
// times of streams with different time bases in nanoseconds; a result that leaves the 128-bit
// (or, for timestamps, the 64-bit) range saturates instead of wrapping.

#include <cstdint>

#include "core/saturating.hpp"
#include "core/wide.hpp"

namespace tavrinel::container::replay {

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerMilli = 1'000'000;

// floor(ts * num * 10^9 / den): rounded toward negative infinity (ts 1 at 1/3 is 333,333,333 ns,
// ts -1 is -333,333,334). Exact wherever the result fits in 128 bits, saturated beyond. den != 0.
Int128 ts_to_ns(std::int64_t ts, std::uint64_t num, std::uint32_t den);

// The timestamp nearest to ns, halves rounded toward positive infinity (at 1/1000, 1,500,000 ns
// is 2 and -1,500,000 ns is -1), saturated to the 64-bit range. num != 0.
std::int64_t ns_to_ts(Int128 ns, std::uint64_t num, std::uint32_t den);

// a - b, saturated to the 128-bit range.
Int128 saturating_sub(Int128 a, Int128 b);

// v clamped to [lo, hi].
inline Int128 clamp_wide(Int128 v, Int128 lo, Int128 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// a - b for timestamps, saturated to the 64-bit range (beside the 128-bit one above).
using tavrinel::saturating_sub;

// A non-negative count of nanoseconds clamped to 0 ... 2^64 - 1.
std::uint64_t clamp_to_u64(Int128 ns);

}  // namespace tavrinel::container::replay
