#include "encoder/quicksync/onevpl_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::encoder::quicksync {

std::string OneVplError::message() const {
    switch (kind_) {
        case Kind::NotFound: return "no oneVPL implementation library found (tried: " + detail_ + ")";
        case Kind::MissingEntry: return "required oneVPL entry point " + detail_ + " missing from the loaded library";
        case Kind::CallFailed: return "oneVPL call " + detail_ + " failed: mfxStatus " + std::to_string(status_);
    }
    raise_fault("OneVplError kind outside its values");
}

}  // namespace tavrinel::encoder::quicksync
