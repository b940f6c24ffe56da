/*
 * Turns the container writers' and readers' errors into the status numbers of the C interface, one
 * function per error type. Each function switches on the error's kind and returns a constant,
 * except that the MP4 adapter's passes a wrapped writer error on to the ISO BMFF mapping. Many
 * kinds share a status, so the exact kind is lost to the C caller. Nothing is stored between
 * calls. A kind that matches no case reaches raise_fault instead of getting a made-up status.
 */
#include "ffi/container_status.hpp"

#include "core/fault.hpp"
#include "tavrinel/container.h"

namespace tavrinel::ffi {

// The one mapping without any folding across these three kinds: track, sample and data refusals
// each keep a status of their own.
std::int32_t isobmff_error_status(const container::isobmff::IsoBmffError& error) {
    using Kind = container::isobmff::IsoBmffError::Kind;
    switch (error.kind()) {
        case Kind::InvalidTrack: return TAVRINEL_CONTAINER_INVALID_TRACK;
        case Kind::InvalidSample: return TAVRINEL_CONTAINER_INVALID_SAMPLE;
        case Kind::InvalidData: return TAVRINEL_CONTAINER_INVALID_DATA;
    }
    // Reached only if kind() holds a value that is no enumerator. The switch has no default label
    // on purpose of this layout: adding one would keep the compiler from noticing a missing case.
    raise_fault("IsoBmffError outside its kinds");
}

std::int32_t mp4_mux_adapter_error_status(const container::generic::Mp4MuxAdapterError& error) {
    using Kind = container::generic::Mp4MuxAdapterError::Kind;
    switch (error.kind()) {
        // The inner error decides: a wrapped InvalidSample answers invalid sample, just as it
        // would straight from the writer. The inner error is read only under this kind.
        case Kind::Mux: return isobmff_error_status(error.mux_error());
        case Kind::NoSampleEntry: return TAVRINEL_CONTAINER_NO_CODEC_MAPPING;
    }
    raise_fault("Mp4MuxAdapterError outside its kinds");
}

std::int32_t webm_mux_adapter_error_status(const container::generic::WebMMuxAdapterError& error) {
    using Kind = container::generic::WebMMuxAdapterError::Kind;
    switch (error.kind()) {
        // The wrapped error is not looked into, unlike the MP4 adapter's, so a bad sample and a
        // bad track look the same to the caller.
        case Kind::Mux: return TAVRINEL_CONTAINER_INVALID_DATA;
        case Kind::NoCodecId: return TAVRINEL_CONTAINER_NO_CODEC_MAPPING;
        case Kind::UnregisteredStream: return TAVRINEL_CONTAINER_UNREGISTERED_STREAM;
    }
    raise_fault("WebMMuxAdapterError outside its kinds");
}

std::int32_t flv_mux_adapter_error_status(const container::flv::FlvMuxAdapterError& error) {
    using Kind = container::flv::FlvMuxAdapterError::Kind;
    switch (error.kind()) {
        // These three cases give the same three statuses as the WebM adapter's, so callers can
        // handle both muxers alike.
        case Kind::Flv: return TAVRINEL_CONTAINER_INVALID_DATA;
        case Kind::NoTagEncoding: return TAVRINEL_CONTAINER_NO_CODEC_MAPPING;
        case Kind::NoTrack: return TAVRINEL_CONTAINER_UNREGISTERED_STREAM;
    }
    raise_fault("FlvMuxAdapterError outside its kinds");
}

std::int32_t replay_error_status(const container::replay::ReplayError& error) {
    using Kind = container::replay::ReplayError::Kind;
    switch (error.kind()) {
        case Kind::NotAdded: return TAVRINEL_CONTAINER_UNREGISTERED_STREAM;
        // Adding a stream twice is a registration mistake, hence invalid track, while a packet for
        // a stream never added answers unregistered stream.
        case Kind::AlreadyAdded: return TAVRINEL_CONTAINER_INVALID_TRACK;
        case Kind::DegenerateTimebase: return TAVRINEL_CONTAINER_INVALID_ARGUMENT;
        // Only the timestamp order concerns a single packet, so it alone is blamed on the sample.
        case Kind::DtsOutOfOrder: return TAVRINEL_CONTAINER_INVALID_SAMPLE;
    }
    raise_fault("ReplayError outside its kinds");
}

// The writer's PID refusals have codes of their own; the rest, the reader's kinds and both
// sides' limits, is invalid data.
std::int32_t ts_error_status(const container::mpegts::TsError& error) {
    using Kind = container::mpegts::TsError::Kind;
    switch (error.kind()) {
        case Kind::PidOutOfRange: return TAVRINEL_CONTAINER_INVALID_ARGUMENT;
        case Kind::UnregisteredPid: return TAVRINEL_CONTAINER_UNREGISTERED_STREAM;
        case Kind::BadSyncByte:
        case Kind::CrcMismatch:
        case Kind::UnexpectedTableId:
        case Kind::BadPesStartCode:
        case Kind::UnrecognizedStreamType:
        case Kind::TooManyStreams:
        // A repeated PID answers invalid data, whereas the replay mapping answers invalid track
        // for a stream added twice; the two cannot be matched by status.
        case Kind::DuplicatePid:
        case Kind::InputLimit:
        case Kind::PesTooLarge:
        case Kind::BadPesHeader:
        case Kind::BadSection: return TAVRINEL_CONTAINER_INVALID_DATA;
    }
    raise_fault("TsError outside its kinds");
}

std::int32_t adts_error_status(const container::adts::AdtsError& error) {
    using Kind = container::adts::AdtsError::Kind;
    switch (error.kind()) {
        // The one kind that faults a single frame, so it gets the sample status; the rest share
        // invalid data.
        case Kind::FrameTooLarge: return TAVRINEL_CONTAINER_INVALID_SAMPLE;
        case Kind::UnsupportedSampleRate:
        case Kind::BadSync:
        case Kind::ReservedIndex:
        case Kind::UnsupportedChannels:
        case Kind::InputLimit: return TAVRINEL_CONTAINER_INVALID_DATA;
    }
    raise_fault("AdtsError outside its kinds");
}

std::int32_t mpeg_audio_error_status(const container::mpeg_audio::MpegAudioError& error) {
    using Kind = container::mpeg_audio::MpegAudioError::Kind;
    switch (error.kind()) {
        // As with ADTS, a fault in one frame's body is kept apart from bad headers and unsupported
        // settings.
        case Kind::BodyLengthMismatch: return TAVRINEL_CONTAINER_INVALID_SAMPLE;
        case Kind::UnsupportedBitrate:
        case Kind::UnsupportedSampleRate:
        case Kind::BadHeader:
        case Kind::UnsupportedLayer:
        case Kind::UnsupportedVersion:
        case Kind::UnsupportedChannelMode:
        case Kind::InputLimit: return TAVRINEL_CONTAINER_INVALID_DATA;
    }
    raise_fault("MpegAudioError outside its kinds");
}

std::int32_t ogg_error_status(const container::ogg::OggError& error) {
    using Kind = container::ogg::OggError::Kind;
    switch (error.kind()) {
        // All kinds give one status, yet they are listed one by one so that a new kind has to be
        // placed deliberately.
        case Kind::BadCapturePattern:
        case Kind::UnsupportedVersion:
        case Kind::CrcMismatch:
        case Kind::ContinuationMismatch:
        case Kind::PacketTooLarge:
        case Kind::JoinedPacketTooLarge:
        case Kind::InputLimit: return TAVRINEL_CONTAINER_INVALID_DATA;
    }
    raise_fault("OggError outside its kinds");
}

std::int32_t wav_error_status(const container::wav::WavError& error) {
    using Kind = container::wav::WavError::Kind;
    switch (error.kind()) {
        case Kind::NotRiff:
        case Kind::MissingFmt:
        case Kind::TruncatedFmt:
        case Kind::UnsupportedFormatTag:
        // Too much data counts as invalid data here, not as an invalid sample like an oversized
        // ADTS frame.
        case Kind::DataTooLarge: return TAVRINEL_CONTAINER_INVALID_DATA;
    }
    raise_fault("WavError outside its kinds");
}

}  // namespace tavrinel::ffi
