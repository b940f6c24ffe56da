/*
 * Turns an encode session's error into text and hands out the typed error it carries. The kind
 * selects the accessor, and the accessor reads the payload variant, so kind and payload type have
 * to agree.
 */
#include "encoder/encode_session_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::encoder {

namespace {
// The caller must ask for the type the variant holds now; the check stops a mismatch before the
// null pointer is dereferenced.
template <class P, class V>
const P& payload_as(const V& payload) {
    const P* found = std::get_if<P>(&payload);
    TAV_CHECK(found != nullptr);
    return *found;
}
}  // namespace

EncodeError EncodeSessionError::encoder_error() const { return payload_as<EncodeError>(payload_); }

const container::generic::ContainerMuxError& EncodeSessionError::mux_error() const {
    return payload_as<container::generic::ContainerMuxError>(payload_);
}

FrameFilterError EncodeSessionError::filter_error() const {
    return payload_as<FrameFilterError>(payload_);
}

const sw::apm::ApmError& EncodeSessionError::audio_processing_error() const {
    return payload_as<sw::apm::ApmError>(payload_);
}

std::string EncodeSessionError::message() const {
    switch (kind()) {
        case Kind::Encoder:
            return "encoder error: " + std::string(tavrinel::encoder::message(encoder_error()));
        case Kind::Mux: return "mux error: " + mux_error().message();
        case Kind::Filter:
            return "filter error: " + std::string(tavrinel::encoder::message(filter_error()));
        case Kind::AudioProcessing:
            return "audio processing error: " + audio_processing_error().message();
        // This kind is answered without touching the payload.
        case Kind::NoAudioTrack:
            return "no audio track attached to this session — use EncodeSession::open_with_audio";
    }
    raise_fault("EncodeSessionError outside its kinds");
}

}  // namespace tavrinel::encoder
