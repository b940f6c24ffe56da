/*
 * Maps each kind to a fixed text; the three cases all return, so the fault is reached only by a
 * value outside the enum.
 */
#include "container/isobmff/cenc/cenc_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::isobmff {

std::string CencError::message() const {
    switch (kind_) {
        case Kind::SubsampleOverrun: return "subsample ranges exceed sample length";
        case Kind::BadPattern: return "pattern is not valid for this protection scheme";
        case Kind::BadKeyOrIv: return "invalid key or iv length";
    }
    raise_fault("CencError outside its kinds");
}

}  // namespace tavrinel::container::isobmff
