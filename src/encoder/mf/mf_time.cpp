#include "encoder/mf/mf_time.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace tavrinel::encoder::mf {

namespace {

__extension__ typedef __int128 Int128;

constexpr Int128 kHundredNs = 10'000'000;

std::optional<std::int64_t> narrow(Int128 v) {
    if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// value x num x 10^7 / den, truncated toward zero (C++ division truncates).
std::optional<std::int64_t> scaled_in(std::int64_t value, TimeBase tb) {
    if (tb.den == 0) return std::nullopt;
    return narrow(Int128{value} * Int128{tb.num} * kHundredNs / Int128{tb.den});
}

}  // namespace

std::int64_t to_mf_time(std::int64_t pts, TimeBase time_base) { return scaled_in(pts, time_base).value_or(0); }

std::int64_t to_mf_duration(std::int64_t duration, TimeBase time_base) {
    const auto scaled = scaled_in(std::max<std::int64_t>(duration, 1), time_base);
    return scaled && *scaled >= 1 ? *scaled : 1;
}

std::int64_t from_mf_time(std::int64_t t, TimeBase time_base) {
    if (time_base.num == 0 || time_base.den == 0) return 0;
    const Int128 numerator = Int128{t} * Int128{time_base.den};
    const Int128 divisor = Int128{time_base.num} * kHundredNs;
    Int128 quotient = numerator / divisor;
    const Int128 remainder = numerator % divisor;
    // Halves away from zero: |remainder| x 2 >= divisor moves one step away from zero.
    const Int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice >= divisor) quotient += numerator < 0 ? -1 : 1;
    return narrow(quotient).value_or(0);
}

}  // namespace tavrinel::encoder::mf
