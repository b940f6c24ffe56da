#include "encoder/quicksync/onevpl_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::encoder::quicksync {

std::string OneVplError::message() const {
    switch (kind_) {
        case Kind::NotFound: return "no oneVPL implementation library found (tried: " + tried_ + ")";
        case Kind::MissingEntry: return "required oneVPL entry point " + std::string(call_) + " missing from the loaded library";
        case Kind::CallFailed: return "oneVPL call " + std::string(call_) + " failed: mfxStatus " + std::to_string(status_);
    }
    raise_fault("OneVplError kind outside its values");
}

}  // namespace tavrinel::encoder::quicksync
