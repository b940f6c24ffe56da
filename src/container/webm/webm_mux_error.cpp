/*
 * Builds the text for each way the muxer refuses a track or frame, adding the stored number where
 * the kind carries one.
 */
#include "container/webm/webm_mux_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::webm {

std::string WebMMuxError::message() const {
    // The number is a TrackNumber for the duplicate and unregistered kinds and a payload count for
    // TooManyLacedFrames; the other messages leave it out.
    const std::string n = std::to_string(number_);
    switch (kind_) {
        case Kind::TrackNumberZero: return "WebM TrackNumber must be non-zero";
        case Kind::DuplicateTrackNumber: return "duplicate WebM TrackNumber " + n;
        case Kind::UnregisteredTrackNumber:
            return "push_frame references unregistered TrackNumber " + n;
        case Kind::EmptyLace: return "push_laced_frames requires at least one payload";
        case Kind::TooManyLacedFrames:
            return "push_laced_frames got " + n +
                   " payloads, more than the 256 EBML lacing supports";
        case Kind::TimecodeOutOfRange:
            return "WebM frame timecode is more than 32768 units before 0 or out of range";
        case Kind::ZeroTimeBase: return "WebM track time base has a zero numerator or denominator";
    }
    raise_fault("WebMMuxError outside its kinds");
}

}  // namespace tavrinel::container::webm
