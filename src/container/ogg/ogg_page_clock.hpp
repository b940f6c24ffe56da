#pragma once
// Times the packets of an Ogg audio stream from their pages. A page's granule position is the
// end time of the last packet that ends on it, so each packet starts at the granule position
// less its own duration and the durations of the packets after it on the page.
//
// The last page of a stream may end before its packets do (its granule position is short of
// their total): the packets then follow on from the previous page and the end is trimmed, so the
// last packets are cut short or dropped to duration 0.

#include <cstdint>
#include <span>
#include <vector>

namespace tavrinel::container::ogg {

struct PacketTime {
    std::int64_t pts = 0;
    std::int64_t duration = 0;

    friend bool operator==(const PacketTime&, const PacketTime&) = default;
};

class OggPageClock {
public:
    // `start`: the granule position of the page that began the stream (the headers' page).
    explicit OggPageClock(std::int64_t start) : previous_end_(start) {}

    // The times of the packets ending on one page, from their durations (not negative).
    std::vector<PacketTime> place(std::span<const std::int64_t> durations,
                                  std::int64_t granule_position, bool end_of_stream);

private:
    std::int64_t previous_end_;
};

}  // namespace tavrinel::container::ogg
