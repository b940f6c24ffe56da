#pragma once
// A packet as the Ogg page reader hands it out, with what the page it ended on says about it.

#include <cstdint>

#include "core/bytes.hpp"

namespace tavrinel::container::ogg {

struct OggPagePacket {
    Bytes data;
    std::int64_t granule_position = 0;  // of the page the packet ended on
    std::uint32_t serial = 0;
    std::uint32_t index = 0;  // among the packets ending on that page
    std::uint32_t count = 0;  // packets ending on that page
    bool beginning_of_stream = false;
    bool end_of_stream = false;

    friend bool operator==(const OggPagePacket&, const OggPagePacket&) = default;
};

}  // namespace tavrinel::container::ogg
