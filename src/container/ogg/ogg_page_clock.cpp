/*
 * Works back from the page's end time to its first packet's start, then walks forward through the
 * durations. previous_end_ carries the granule position over to the next call, so pages must be
 * placed in stream order.
 */
#include "container/ogg/ogg_page_clock.hpp"

#include <algorithm>

#include "core/saturating.hpp"

namespace tavrinel::container::ogg {

std::vector<PacketTime> OggPageClock::place(std::span<const std::int64_t> durations,
                                            std::int64_t granule_position, bool end_of_stream) {
    std::int64_t total = 0;
    for (const std::int64_t duration : durations) total = saturating_add(total, duration);
    std::int64_t start = saturating_sub(granule_position, total);
    const bool trimmed = end_of_stream && start < previous_end_;
    if (trimmed) start = previous_end_;

    std::vector<PacketTime> times;
    times.reserve(durations.size());
    for (const std::int64_t duration : durations) {
        std::int64_t kept = duration;
        if (trimmed) {
            // With previous_end_ 4800, granule position 6000 and two packets of 960, the starts
            // are 4800 and 5760 and the kept durations 960 and 240. A packet starting past the end
            // keeps 0.
            kept = std::clamp<std::int64_t>(saturating_sub(granule_position, start), 0, duration);
        }
        times.push_back({start, kept});
        start = saturating_add(start, duration);
    }
    previous_end_ = granule_position;
    return times;
}

}  // namespace tavrinel::container::ogg
