/*
 * Reads the payload of a session error back out by type and turns it into text. message picks the
 * accessor that matches kind() and puts the name of the failing part in front of the payload's own
 * message.
 */
#include "session/encode_session_error.hpp"

#include "core/error_payload.hpp"
#include "core/fault.hpp"

namespace tavrinel::session {

encoder::EncodeError EncodeSessionError::encoder_error() const {
    return error_payload<encoder::EncodeError>(payload_);
}

// Answers a reference where encoder_error answers a copy, so a caller that outlives this error has
// to copy it.
const container::generic::ContainerMuxError& EncodeSessionError::mux_error() const {
    return error_payload<container::generic::ContainerMuxError>(payload_);
}

FrameFilterError EncodeSessionError::filter_error() const {
    return error_payload<FrameFilterError>(payload_);
}

const sw::apm::ApmError& EncodeSessionError::audio_processing_error() const {
    return error_payload<sw::apm::ApmError>(payload_);
}

std::string EncodeSessionError::message() const {
    switch (kind()) {
        case Kind::Encoder: return "encoder error: " + encoder_error().message();
        case Kind::Mux: return "mux error: " + mux_error().message();
        case Kind::Filter: return "filter error: " + filter_error().message();
        case Kind::AudioProcessing:
            return "audio processing error: " + audio_processing_error().message();
        case Kind::NoAudioTrack:
            return "no audio track attached to this session — use EncodeSession::open_with_audio";
    }
    // Reached when kind() matches no case, for example 255 from a variant left without a value.
    raise_fault("EncodeSessionError outside its kinds");
}

}  // namespace tavrinel::session
