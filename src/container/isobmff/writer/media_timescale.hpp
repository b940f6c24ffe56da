#pragma once
// A track's time base as the file states it: the denominator in lowest terms is the track's
// timescale, and times pushed in the track's units are multiplied by the numerator in lowest
// terms, so a time base of 1001/30000 is written exactly.

#include <cstdint>
#include <optional>

#include "core/time_base.hpp"

namespace tavrinel::container::isobmff {

struct MediaTimescale {
    std::uint32_t timescale = 1;
    std::uint64_t multiplier = 1;

    // A time or duration in the track's units, in the timescale's units; none when that leaves
    // the signed 64-bit range.
    std::optional<std::int64_t> to_media(std::int64_t t) const;
};

// None for a time base with a zero numerator or denominator: it names no unit.
std::optional<MediaTimescale> media_timescale(TimeBase time_base);

}  // namespace tavrinel::container::isobmff
