/*
 * Turns an FlvError into readable text, choosing the sentence by kind and filling in the one
 * stored number as a tag type or a byte count.
 */
#include "container/flv/flv_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::flv {

std::string FlvError::message() const {
    switch (kind_) {
        case Kind::BadSignature: return "bad FLV signature (expected \"FLV\")";
        case Kind::UnknownTagType:
            return "unknown FLV tag type " + std::to_string(tag_type()) + " (expected 8, 9, or 18)";
        case Kind::DataTooLarge:
            return "tag data of " + std::to_string(length()) +
                   " bytes exceeds FLV's 24-bit DataSize field (max 16,777,215)";
        case Kind::TagBeforeHeader: return "write_tag called before write_header";
        case Kind::InputLimit:
            return std::to_string(length()) +
                   " unread bytes would exceed the FLV reader's input limit; poll before pushing "
                   "more";
    }
    // Every listed kind returns above, so only a kind value that matches no enumerator gets here.
    raise_fault("FlvError outside its kinds");
}

}  // namespace tavrinel::container::flv
