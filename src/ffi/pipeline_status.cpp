#include "ffi/pipeline_status.hpp"

#include "core/fault.hpp"
#include "decoder/opus_decode_error.hpp"
#include "tavrinel/pipeline.h"

namespace tavrinel::ffi {

namespace {

// The MP4 writer's refusals inside an encode session: 8 + the kind's position. A codec without an
// MP4 sample entry is a refused track.
std::int32_t mp4_mux_in_session_status(const container::generic::Mp4MuxAdapterError& error) {
    using Kind = container::generic::Mp4MuxAdapterError::Kind;
    using WriterKind = container::isobmff::IsoBmffError::Kind;
    switch (error.kind()) {
        case Kind::NoSampleEntry: return TAVRINEL_PIPELINE_MP4_INVALID_TRACK;
        case Kind::Mux:
            switch (error.mux_error().kind()) {
                case WriterKind::InvalidTrack: return TAVRINEL_PIPELINE_MP4_INVALID_TRACK;
                case WriterKind::InvalidSample: return TAVRINEL_PIPELINE_MP4_INVALID_SAMPLE;
                case WriterKind::InvalidData: return TAVRINEL_PIPELINE_MP4_INVALID_DATA;
            }
            break;
    }
    raise_fault("Mp4MuxAdapterError outside its kinds");
}

std::int32_t container_mux_in_session_status(const container::generic::ContainerMuxError& error) {
    using Kind = container::generic::ContainerMuxError::Kind;
    switch (error.kind()) {
        case Kind::Mp4: return mp4_mux_in_session_status(error.mp4_error());
        case Kind::WebM: return TAVRINEL_PIPELINE_SESSION_FAILURE;
    }
    raise_fault("ContainerMuxError outside its kinds");
}

}  // namespace

std::int32_t decode_error_status(const decoder::DecodeError& error) {
    using Kind = decoder::DecodeError::Kind;
    switch (error.kind()) {
        case Kind::Unsupported: return TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION;
        case Kind::NoBackend: return TAVRINEL_PIPELINE_NO_BACKEND;
        case Kind::InvalidInput: return TAVRINEL_PIPELINE_INVALID_INPUT;
        case Kind::BackendFailure:
        case Kind::DeviceLost: return TAVRINEL_PIPELINE_DECODER_BACKEND_FAILURE;
        case Kind::Closed: return TAVRINEL_PIPELINE_DECODER_CLOSED;
    }
    raise_fault("DecodeError outside its kinds");
}

std::int32_t decode_error_status(const Status<decoder::DecodeError>& outcome) {
    return outcome.ok() ? TAVRINEL_PIPELINE_OK : decode_error_status(outcome.error());
}

std::int32_t opus_error_status(const sw::opus::OpusError& error) {
    return decode_error_status(decoder::decode_error_from_opus(error));
}

std::int32_t encode_error_status(const encoder::EncodeError& error) {
    using Kind = encoder::EncodeError::Kind;
    switch (error.kind()) {
        case Kind::Unsupported: return TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION;
        case Kind::NoBackend: return TAVRINEL_PIPELINE_NO_BACKEND;
        case Kind::InvalidInput: return TAVRINEL_PIPELINE_INVALID_INPUT;
        case Kind::BackendFailure:
        case Kind::DeviceLost: return TAVRINEL_PIPELINE_ENCODER_BACKEND_FAILURE;
        case Kind::Closed: return TAVRINEL_PIPELINE_ENCODER_CLOSED;
    }
    raise_fault("EncodeError outside its kinds");
}

std::int32_t encode_error_status(const Status<encoder::EncodeError>& outcome) {
    return outcome.ok() ? TAVRINEL_PIPELINE_OK : encode_error_status(outcome.error());
}

std::int32_t encode_session_error_code(const session::EncodeSessionError& error) {
    using Kind = session::EncodeSessionError::Kind;
    switch (error.kind()) {
        case Kind::Encoder: return encode_error_status(error.encoder_error());
        case Kind::Mux: return container_mux_in_session_status(error.mux_error());
        case Kind::Filter:
        case Kind::AudioProcessing:
        case Kind::NoAudioTrack: return TAVRINEL_PIPELINE_SESSION_FAILURE;
    }
    raise_fault("EncodeSessionError outside its kinds");
}

std::int32_t capture_error_pipeline_status(const device::CaptureError& error) {
    using Kind = device::CaptureError::Kind;
    switch (error.kind()) {
        case Kind::UnsupportedConfiguration: return TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION;
        case Kind::NoBackend: return TAVRINEL_PIPELINE_NO_BACKEND;
        case Kind::InvalidInput: return TAVRINEL_PIPELINE_INVALID_INPUT;
        case Kind::BackendFailure:
        case Kind::AccessDenied:
        case Kind::DeviceLost: return TAVRINEL_PIPELINE_ENCODER_BACKEND_FAILURE;
        case Kind::BackendFailureNative:
        case Kind::RegionOutOfBounds:
        case Kind::TimedOut: return TAVRINEL_PIPELINE_SESSION_FAILURE;
        case Kind::SessionClosed: return TAVRINEL_PIPELINE_ENCODER_CLOSED;
    }
    raise_fault("CaptureError outside its kinds");
}

}  // namespace tavrinel::ffi
