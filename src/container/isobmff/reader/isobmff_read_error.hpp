#pragma once
// Why the MP4 reader refused a push or stopped. Input it can read past (boxes it does not know,
// tables it cannot use) is not an error: it yields no tracks or packets.

#include <cstdint>
#include <string_view>

namespace tavrinel::container::isobmff {

enum class IsoBmffReadError : std::uint8_t {
    InputFull = 0,   // a push refused: the unread input is at its bound until packets are polled
    Malformed = 1,   // a top-level box that can never be consumed; the reader stopped
    TooLarge = 2,    // what the reader must hold to go on passes its bound; the reader stopped
};

std::string_view message(IsoBmffReadError error);

}  // namespace tavrinel::container::isobmff
