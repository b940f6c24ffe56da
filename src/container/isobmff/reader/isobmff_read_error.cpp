/*
 * Gives each reader error a fixed text; the views point at string literals, so they never dangle.
 */
#include "container/isobmff/reader/isobmff_read_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::isobmff {

std::string_view message(IsoBmffReadError error) {
    switch (error) {
        case IsoBmffReadError::InputFull: return "MP4 input held at its bound; poll packets first";
        case IsoBmffReadError::Malformed: return "malformed top-level MP4 box";
        case IsoBmffReadError::TooLarge: return "MP4 box or media data larger than the reader holds";
    }
    // Reached only by a value outside the enum, such as 3 from a cast.
    raise_fault("IsoBmffReadError outside its kinds");
}

}  // namespace tavrinel::container::isobmff
