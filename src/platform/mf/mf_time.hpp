#pragma once
// Timestamps between a stream's time base and Media Foundation's 100-nanosecond units, exact in
// 128-bit arithmetic. None when the result does not fit a signed 64-bit value or the time base
// has a zero term.

#include <cstdint>
#include <optional>

#include "core/time_base.hpp"

namespace tavrinel::platform::mf {

// t * num * 10^7 / den, truncated toward zero.
std::optional<std::int64_t> to_mf_time(std::int64_t t, TimeBase time_base);
// t * den / (num * 10^7), rounded to the nearest integer, halves away from zero.
std::optional<std::int64_t> from_mf_time(std::int64_t t, TimeBase time_base);

// A sample's duration: duration * num * 10^7 / den, truncated, and at least 1, since a sample
// lasts; 1 when it does not fit or the time base has a zero term.
std::int64_t to_mf_duration(std::int64_t duration, TimeBase time_base);

}  // namespace tavrinel::platform::mf
