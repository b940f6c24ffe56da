/*
 * Renders an OpusError as readable text, drawing on the fields that the factory for its kind fills
 * in.
 */
#include "sw/opus/opus_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::sw::opus {

// Each enumerator returns from the switch, so a new Kind needs its own case here or it ends in the
// fault below. Fields belonging to other kinds keep their defaults and are not printed.
std::string OpusError::message() const {
    using std::to_string;
    switch (kind_) {
        case Kind::Libopus: return "libopus error " + to_string(code_) + ": " + text_;
        case Kind::UnsupportedSampleFormat:
            return "unsupported sample format: tavrinel-sw-opus only accepts SampleFormat::F32";
        case Kind::FormatMismatch:
            return "audio frame sample_rate/channels does not match the session's configuration";
        case Kind::FrameSizeMismatch:
            return "PCM frame size mismatch: session expects " + to_string(frame_size_) +
                   " samples/channel (" + to_string(expected_bytes_) + " bytes), got " +
                   to_string(received_bytes_) + " bytes";
        // This text also serves durations refused for being over 120 ms or, when decoding, for not
        // being a multiple of 2.5 ms.
        case Kind::InvalidFrameDuration:
            return "invalid frame duration: time_base " + to_string(num_) + "/" + to_string(den_) +
                   " does not divide evenly into a whole sample count at " +
                   to_string(sample_rate_) + " Hz";
        case Kind::Closed: return "Opus session closed";
    }
    raise_fault("OpusError outside its kinds");
}

}  // namespace tavrinel::sw::opus
