#include "session/mp4_sample_count.hpp"

#include <limits>

#include "container/isobmff/reader/isobmff_demuxer.hpp"

namespace tavrinel::session {

std::uint32_t count_mp4_samples(std::span<const std::uint8_t> bytes) {
    container::isobmff::IsoBmffDemuxer reader;
    (void)reader.push_bytes(bytes);  // a refusal shows as the end of the samples
    std::uint32_t count = 0;
    for (;;) {
        auto polled = reader.poll_packet();  // each sample's payload is dropped at once
        if (!polled.ok() || !polled->has_value()) return count;
        if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
    }
}

}  // namespace tavrinel::session
