#pragma once
// How many samples an encode session's output holds, read back with the MP4 reader.

#include <cstdint>
#include <limits>
#include <span>

#include "container/isobmff/reader/isobmff_demuxer.hpp"

namespace tavrinel::testing {

// Every sample the reader finds in the bytes; what it cannot read ends the count there. Counts
// above the 32-bit range are held at its largest value.
inline std::uint32_t count_mp4_samples(std::span<const std::uint8_t> bytes) {
    container::isobmff::IsoBmffDemuxer reader;
    (void)reader.push_bytes(bytes);  // a refusal shows as the end of the samples
    std::uint32_t count = 0;
    for (;;) {
        auto polled = reader.poll_packet();
        if (!polled.ok() || !polled->has_value()) return count;
        if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
    }
}

}  // namespace tavrinel::testing
