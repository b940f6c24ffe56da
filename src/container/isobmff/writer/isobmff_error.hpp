#pragma once
// The fragmented MP4 writer's error. The status tables map it by the order of its kinds.

#include <cstdint>
#include <string_view>

namespace tavrinel::container::isobmff {

enum class IsoBmffError : std::uint8_t {
    InvalidTrack = 0,   // a stream id registered twice, or an unknown track
    InvalidSample = 1,  // a sample for a track id that no registered track has
    InvalidData = 2,    // malformed data; no writer operation raises it
};

std::string_view message(IsoBmffError error);

}  // namespace tavrinel::container::isobmff
