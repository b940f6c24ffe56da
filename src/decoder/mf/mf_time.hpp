#pragma once
// Timestamps in a stream's time base to Media Foundation's 100-nanosecond units and back, in exact
// 128-bit arithmetic.

#include <cstdint>
#include <optional>

#include "core/time_base.hpp"

namespace tavrinel::decoder::mf {

// t * num * 10^7 / den, truncated toward zero; none when den is 0 or the result does not fit.
std::optional<std::int64_t> to_hundred_ns(std::int64_t t, TimeBase time_base);

// t * den / (num * 10^7), rounded to the nearest integer with halves away from zero; none when
// num or den is 0 or the result does not fit.
std::optional<std::int64_t> from_hundred_ns(std::int64_t t, TimeBase time_base);

}  // namespace tavrinel::decoder::mf
