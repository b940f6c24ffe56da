/*
 * Builds the text of an error from its kind and the numbers stored with it, read through the
 * accessors that fit that kind.
 */
#include "container/ogg/ogg_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::ogg {

std::string OggError::message() const {
    switch (kind_) {
        case Kind::BadCapturePattern: return "bad Ogg capture pattern (expected \"OggS\")";
        case Kind::UnsupportedVersion:
            // The version byte is promoted to int here, so it prints as a number and not as a
            // character.
            return "unsupported Ogg page version " + std::to_string(version()) +
                   " (only 0 is defined)";
        case Kind::CrcMismatch:
            return "Ogg page CRC mismatch: header claims " + std::to_string(claimed()) +
                   ", computed " + std::to_string(computed());
        case Kind::ContinuationMismatch:
            return std::string("Ogg page continuation flag (") + (continued() ? "true" : "false") +
                   ") doesn't match buffered partial-packet state";
        case Kind::PacketTooLarge:
            // The limit is spelled out in the text and must follow kMaxPacketInOnePage: 254 * 255
            // + 254 = 65024.
            return "packet of " + std::to_string(length()) +
                   " bytes doesn't fit in a single Ogg page (max 65024 bytes; multi-page splitting "
                   "not yet implemented)";
        case Kind::JoinedPacketTooLarge:
            // Here length() is the limit itself, not the size the packet reached.
            return "Ogg packet continued over pages grows past " + std::to_string(length()) +
                   " bytes, more than the reader holds";
        case Kind::InputLimit:
            return std::to_string(length()) +
                   " unread bytes would exceed the Ogg reader's input limit; poll before pushing "
                   "more";
    }
    // Reached only when kind_ matches no case above, since each case returns.
    raise_fault("OggError outside its kinds");
}

}  // namespace tavrinel::container::ogg
