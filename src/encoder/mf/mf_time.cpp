#include "encoder/mf/mf_time.hpp"

#include <algorithm>

#include "platform/mf/mf_time.hpp"

namespace tavrinel::encoder::mf {

// The exact conversions are the platform layer's; the fallbacks for values out of range are the
// encoder's own.

std::int64_t to_mf_time(std::int64_t pts, TimeBase time_base) {
    return platform::mf::to_mf_time(pts, time_base).value_or(0);
}

std::int64_t to_mf_duration(std::int64_t duration, TimeBase time_base) {
    const auto scaled = platform::mf::to_mf_time(std::max<std::int64_t>(duration, 1), time_base);
    return scaled && *scaled >= 1 ? *scaled : 1;
}

std::int64_t from_mf_time(std::int64_t t, TimeBase time_base) {
    return platform::mf::from_mf_time(t, time_base).value_or(0);
}

}  // namespace tavrinel::encoder::mf
