/*
 * Reduces a time base to a timescale and a multiplier, then applies that multiplier to times in
 * 128 bits, so that a product outside the signed 64-bit range gives no value instead of wrapping.
 */
#include "container/isobmff/writer/media_timescale.hpp"

#include <limits>
#include <numeric>

#include "core/wide.hpp"

namespace tavrinel::container::isobmff {

std::optional<std::int64_t> MediaTimescale::to_media(std::int64_t t) const {
    const Int128 scaled = Int128{t} * Int128{multiplier};
    if (scaled < std::numeric_limits<std::int64_t>::min() ||
        scaled > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(scaled);
}

std::optional<MediaTimescale> media_timescale(TimeBase time_base) {
    if (time_base.num == 0 || time_base.den == 0) return std::nullopt;
    // 30/90000 has divisor 30 and becomes timescale 3000 with multiplier 1.
    const std::uint64_t divisor = std::gcd(time_base.num, std::uint64_t{time_base.den});
    return MediaTimescale{static_cast<std::uint32_t>(time_base.den / divisor),
                          time_base.num / divisor};
}

}  // namespace tavrinel::container::isobmff
