/*
 * Turns an AdtsError into text: the kind selects the sentence, and the single stored number is
 * read through the accessor that belongs to that kind.
 */
#include "container/adts/adts_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::adts {

std::string AdtsError::message() const {
    switch (kind_) {
        case Kind::UnsupportedSampleRate:
            return "sample rate " + std::to_string(sample_rate()) +
                   " has no ADTS sampling_frequency_index";
        case Kind::FrameTooLarge:
            return "frame too large for the 13-bit ADTS length field: header + payload = " +
                   std::to_string(frame_bytes()) + " bytes (max 8191)";
        case Kind::BadSync: return "bad ADTS sync word";
        case Kind::ReservedIndex:
            return "reserved/unsupported sampling_frequency_index " + std::to_string(index());
        case Kind::UnsupportedChannels:
            return "channel count " + std::to_string(channels()) +
                   " has no ADTS channel_configuration (max 7)";
        case Kind::InputLimit:
            return std::to_string(unread_bytes()) +
                   " unread bytes would exceed the ADTS reader's input limit; poll before pushing "
                   "more";
    }
    // Reached only when kind_ holds a value that is no enumerator. The switch has no default,
    // which lets a compiler warn about a new kind without a message.
    raise_fault("AdtsError outside its kinds");
}

}  // namespace tavrinel::container::adts
