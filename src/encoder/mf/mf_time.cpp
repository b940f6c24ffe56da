#include "encoder/mf/mf_time.hpp"

#include <algorithm>

#include "decoder/mf/mf_time.hpp"

namespace tavrinel::encoder::mf {

// The exact conversions are the decoders'; the encoder's fallbacks for values out of range are
// its own.

std::int64_t to_mf_time(std::int64_t pts, TimeBase time_base) {
    return decoder::mf::to_mf_time(pts, time_base).value_or(0);
}

std::int64_t to_mf_duration(std::int64_t duration, TimeBase time_base) {
    const auto scaled = decoder::mf::to_mf_time(std::max<std::int64_t>(duration, 1), time_base);
    return scaled && *scaled >= 1 ? *scaled : 1;
}

std::int64_t from_mf_time(std::int64_t t, TimeBase time_base) {
    return decoder::mf::from_mf_time(t, time_base).value_or(0);
}

}  // namespace tavrinel::encoder::mf
