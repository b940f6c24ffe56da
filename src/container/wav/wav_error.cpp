/*
 * Gives each WAV error its text, fixed except for the unsupported format tag, which is quoted as
 * read.
 */
#include "container/wav/wav_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::wav {

std::string WavError::message() const {
    switch (kind_) {
        case Kind::NotRiff: return "not a RIFF/WAVE container";
        case Kind::MissingFmt: return "missing fmt chunk";
        case Kind::TruncatedFmt: return "truncated fmt chunk (need at least 16 bytes)";
        case Kind::UnsupportedFormatTag:
            return "unsupported wFormatTag " + std::to_string(format_tag_) +
                   " (only PCM=1 / IEEE float=3 supported)";
        // The number is kMaxDataBytes written out, 4294967295 - 36 - 1, so a change to that
        // constant must be repeated here.
        case Kind::DataTooLarge:
            return "WAV data would exceed 4294967258 bytes, the most the RIFF size field can "
                   "describe";
    }
    raise_fault("WavError outside its kinds");
}

}  // namespace tavrinel::container::wav
