/*
 * Maps each error kind to a fixed text; the switch has no default, so a value outside the
 * enumeration runs on to the fault.
 */
#include "container/isobmff/writer/isobmff_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::isobmff {

std::string IsoBmffError::message() const {
    switch (kind_) {
        case Kind::InvalidTrack: return "invalid track id or duplicate registration";
        case Kind::InvalidSample: return "invalid Sample for registered tracks";
        case Kind::InvalidData: return "invalid or truncated ISOBMFF data";
    }
    raise_fault("IsoBmffError outside its kinds");
}

}  // namespace tavrinel::container::isobmff
