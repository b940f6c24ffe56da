#pragma once
// Timestamps into and out of Media Foundation's 100 ns units, in exact 128-bit arithmetic.

#include <cstdint>

#include "core/time_base.hpp"

namespace tavrinel::encoder::mf {

// pts x num x 10^7 / den, truncated toward zero; 0 when it does not fit (or den is 0).
std::int64_t to_mf_time(std::int64_t pts, TimeBase time_base);
// max(duration, 1) x num x 10^7 / den, truncated; 1 when it does not fit or is below 1.
std::int64_t to_mf_duration(std::int64_t duration, TimeBase time_base);
// t x den / (num x 10^7), rounded to nearest with halves away from zero; 0 when it does not fit
// or a time-base part is 0.
std::int64_t from_mf_time(std::int64_t t, TimeBase time_base);

}  // namespace tavrinel::encoder::mf
