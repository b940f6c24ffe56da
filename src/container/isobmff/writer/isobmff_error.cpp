#include "container/isobmff/writer/isobmff_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::isobmff {

std::string_view message(IsoBmffError error) {
    switch (error) {
        case IsoBmffError::InvalidTrack: return "invalid track id or duplicate registration";
        case IsoBmffError::InvalidSample: return "invalid Sample for registered tracks";
        case IsoBmffError::InvalidData: return "invalid or truncated ISOBMFF data";
    }
    raise_fault("IsoBmffError outside its kinds");
}

}  // namespace tavrinel::container::isobmff
