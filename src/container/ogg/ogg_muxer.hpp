#pragma once
// The Ogg writer: one page per packet, gathered in an output buffer the host collects at will.

#include <cstdint>
#include <vector>

#include "container/ogg/ogg_error.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"

namespace tavrinel::container::ogg {

class OggMuxer {
public:
    explicit OggMuxer(std::uint32_t serial) : serial_(serial) {}

    // Appends one page holding the whole packet. Its granule position is the packet's end time,
    // pts + duration (a negative duration counts as 0), so a reader that gives each packet its
    // start time gets the pts back. The packet's discard flag marks the end of the stream. A
    // packet too large for one page is refused and nothing is written.
    Status<OggError> write_packet(const MediaPacket& packet);

    // Everything written since the last call; the output is empty afterwards.
    std::vector<std::uint8_t> take_bytes();

private:
    std::uint32_t serial_;
    std::uint32_t sequence_ = 0;
    bool first_page_written_ = false;
    std::vector<std::uint8_t> output_;
};

}  // namespace tavrinel::container::ogg
