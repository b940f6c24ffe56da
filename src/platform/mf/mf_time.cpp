#include "platform/mf/mf_time.hpp"

#include <limits>

#include "core/wide.hpp"

namespace tavrinel::platform::mf {

namespace {

constexpr Int128 kHundredNsPerSecond = 10'000'000;

std::optional<std::int64_t> narrowed(Int128 value) {
    if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<std::int64_t> to_mf_time(std::int64_t t, TimeBase time_base) {
    if (time_base.den == 0) return std::nullopt;
    // |t * num| < 2^127 fits; past 2^127 / 10^7 the result, even over the largest den (2^32),
    // is beyond 64 bits anyway.
    const Int128 ticks = static_cast<Int128>(t) * static_cast<Int128>(time_base.num);
    constexpr Int128 limit = kInt128Max / kHundredNsPerSecond;
    if (ticks > limit || ticks < -limit) return std::nullopt;
    return narrowed(ticks * kHundredNsPerSecond / time_base.den);  // truncates toward zero
}

std::optional<std::int64_t> from_mf_time(std::int64_t t, TimeBase time_base) {
    if (time_base.num == 0 || time_base.den == 0) return std::nullopt;
    const Int128 numerator = static_cast<Int128>(t) * time_base.den;
    const Int128 denominator = static_cast<Int128>(time_base.num) * kHundredNsPerSecond;
    const Int128 magnitude = numerator < 0 ? -numerator : numerator;
    const Int128 rounded = (magnitude + denominator / 2) / denominator;
    // Halves away from zero: an odd denominator has no exact half, an even one rounds up above.
    return narrowed(numerator < 0 ? -rounded : rounded);
}

std::int64_t to_mf_duration(std::int64_t duration, TimeBase time_base) {
    const std::optional<std::int64_t> scaled = to_mf_time(duration, time_base);
    return scaled && *scaled >= 1 ? *scaled : 1;
}

}  // namespace tavrinel::platform::mf
