/*
 * Builds the readable text of an error from its kind and its stored numbers. What first_ means
 * depends on the kind, so each case that prints a number reads it through the accessor named for
 * that meaning.
 */
#include "container/mpeg_audio/mpeg_audio_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::mpeg_audio {

std::string MpegAudioError::message() const {
    switch (kind_) {
        // A default-constructed error has this kind too and reads as bitrate 0.
        case Kind::UnsupportedBitrate:
            return "bitrate " + std::to_string(kbps()) +
                   " kbps has no Layer III bitrate index for this MPEG version";
        case Kind::UnsupportedSampleRate:
            return "sample rate " + std::to_string(sample_rate()) +
                   " has no sampling_rate_index for this MPEG version";
        // body_length_mismatch(400, 413) gives "frame body length 400 does not match the expected
        // 413 bytes for this header".
        case Kind::BodyLengthMismatch:
            return "frame body length " + std::to_string(given()) +
                   " does not match the expected " + std::to_string(expected()) +
                   " bytes for this header";
        case Kind::BadHeader: return "bad MPEG audio frame sync or reserved header field";
        case Kind::UnsupportedLayer: return "unsupported layer (only Layer III is implemented)";
        case Kind::UnsupportedVersion:
            return "MPEG version " + std::to_string(value()) +
                   " is none of 0 (MPEG-1), 1 (MPEG-2) and 2 (MPEG-2.5)";
        case Kind::UnsupportedChannelMode:
            return "channel mode " + std::to_string(value()) +
                   " is none of 0 (stereo), 1 (joint stereo), 2 (dual channel) and 3 (mono)";
        case Kind::InputLimit:
            return std::to_string(unread_bytes()) +
                   " unread bytes would exceed the MPEG audio reader's input limit; poll before "
                   "pushing more";
    }
    // Reached only when kind_ holds a value that is no enumerator; without a default case,
    // compilers can warn about a new Kind that has no text.
    raise_fault("MpegAudioError outside its kinds");
}

}  // namespace tavrinel::container::mpeg_audio
