/*
 * Builds the text of an audio-processing error from its kind and the fields that kind's factory
 * filled in; the other fields keep their defaults and are not printed.
 */
#include "sw/apm/apm_error.hpp"

#include <array>

#include "core/fault.hpp"

namespace tavrinel::sw::apm {

namespace {

// Indexes the names by the format's value: 1 gives "S32", while 7 is past the table and is printed
// as "7".
std::string sample_format_name(std::uint8_t format) {
    constexpr std::array<const char*, 3> kNames = {"S16", "S32", "F32"};
    if (format < kNames.size()) return kNames[format];
    return std::to_string(format);
}

}  // namespace

std::string ApmError::message() const {
    using std::to_string;
    switch (kind_) {
        case Kind::UnsupportedFormat:
            return "unsupported sample format " + sample_format_name(sample_format_) +
                   ": only F32 is accepted";
        case Kind::FormatMismatch:
            return "frame format (" + to_string(frame_rate_) + " Hz, " +
                   to_string(frame_channels_) +
                   " ch) does not match the stream this instance was opened with (" +
                   to_string(stream_rate_) + " Hz, " + to_string(stream_channels_) + " ch)";
        // Counts are per channel: at 48000 Hz a 10 ms block is 480 samples, whatever the number of
        // channels.
        case Kind::BlockSizeMismatch:
            return "frame carries " + to_string(received_) +
                   " samples per channel, expected exactly " + to_string(expected_) +
                   " (one 10ms block)";
        case Kind::BackendFaulted:
            return "audio processing backend faulted and has been disabled for this instance";
        case Kind::StreamRejected:
            return "audio processing rejected the stream (error " + to_string(code_) + ")";
        // Here received_ counts the samples of all channels together: 961 samples in 2 channels
        // leave one over.
        case Kind::PartialSampleFrame:
            return "frame carries " + to_string(received_) +
                   " samples, not a whole number of sample frames of " +
                   to_string(frame_channels_) + " channels";
        case Kind::Unavailable:
            return "audio processing is not available in this build";
    }
    raise_fault("ApmError outside its kinds");
}

}  // namespace tavrinel::sw::apm
