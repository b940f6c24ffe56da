#include "container/isobmff/cenc/cenc_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::isobmff {

std::string_view message(CencError error) {
    switch (error) {
        case CencError::SubsampleOverrun: return "subsample ranges exceed sample length";
        case CencError::BadPattern: return "pattern is not valid for this protection scheme";
        case CencError::BadKeyOrIv: return "invalid key or iv length";
    }
    raise_fault("CencError outside its kinds");
}

}  // namespace tavrinel::container::isobmff
