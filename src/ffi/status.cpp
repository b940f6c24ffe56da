/*
 * Turns the errors of containers, codecs, capture and encode sessions into the status numbers of
 * the container and pipeline families. Most mappings cast the error's kind to a position and read
 * a constant table through lookup, so the rows must follow the order in which the kinds are
 * declared. The static assertions compare lengths only, which leaves the order of the rows to
 * whoever edits them. Decode and encode tables hold success in front and shift the kinds by one.
 * An encode session error is taken apart by a switch instead, because it can wrap an encoder or
 * muxer error that is mapped in its turn.
 */
#include "ffi/status.hpp"

#include <array>
#include <cstddef>
#include <span>

#include "core/fault.hpp"
#include "tavrinel/container.h"
#include "tavrinel/device.h"
#include "tavrinel/pipeline.h"

namespace tavrinel::ffi {

namespace {

// A table of codes indexed by the position of a kind; a kind past its table is a fault.
template <std::size_t N>
using Table = std::array<std::int32_t, N>;

// Kind is either an enumeration or an index already shifted by the caller; both end as a position
// in the table. For a ReplayError, AlreadyAdded is position 1 and reads
// TAVRINEL_CONTAINER_INVALID_TRACK from kReplay.
template <std::size_t N, class Kind>
std::int32_t lookup(const Table<N>& table, Kind kind) {
    return at(std::span<const std::int32_t>(table), static_cast<std::size_t>(kind));
}

// Each table is checked to be as long as its enumeration has kinds, up to the last one declared.
template <class Kind>
constexpr std::size_t kinds_up_to(Kind last) {
    // Positions start at 0, so the count is one more than the last: InvalidData at position 2
    // gives 3 kinds. This holds only for an enumeration numbered without gaps, and a kind added at
    // the end has to become the argument of its assertion.
    return static_cast<std::size_t>(last) + 1;
}

// Container family.

constexpr Table<3> kIsoBmff = {
    TAVRINEL_CONTAINER_INVALID_TRACK,   // InvalidTrack
    TAVRINEL_CONTAINER_INVALID_SAMPLE,  // InvalidSample
    TAVRINEL_CONTAINER_INVALID_DATA,    // InvalidData
};
static_assert(kIsoBmff.size() == kinds_up_to(container::isobmff::IsoBmffError::InvalidData));

// Shared by the WebM and FLV adapters: the wrapped writer error, no codec mapping, no stream.
constexpr Table<3> kMuxAdapter = {
    TAVRINEL_CONTAINER_INVALID_DATA,
    TAVRINEL_CONTAINER_NO_CODEC_MAPPING,
    TAVRINEL_CONTAINER_UNREGISTERED_STREAM,
};
// Two enumerations index this one table, so each needs its own length check and both must keep the
// same order. UnregisteredStream and NoTrack, for example, both land on the third row.
static_assert(kMuxAdapter.size() ==
              kinds_up_to(container::generic::WebMMuxAdapterError::Kind::UnregisteredStream));
static_assert(kMuxAdapter.size() == kinds_up_to(container::flv::FlvMuxAdapterError::Kind::NoTrack));

constexpr Table<4> kReplay = {
    TAVRINEL_CONTAINER_UNREGISTERED_STREAM,  // NotAdded
    TAVRINEL_CONTAINER_INVALID_TRACK,        // AlreadyAdded
    TAVRINEL_CONTAINER_INVALID_ARGUMENT,     // DegenerateTimebase
    TAVRINEL_CONTAINER_INVALID_SAMPLE,       // DtsOutOfOrder
};
static_assert(kReplay.size() == kinds_up_to(container::replay::ReplayError::Kind::DtsOutOfOrder));

// Only the first two positions have codes of their own; the other eleven share invalid data. That
// makes 13 rows, with BadSection at position 12. A kind inserted among the first two would shift
// their codes, while one added further down needs just another row.
constexpr Table<13> kTs = {
    TAVRINEL_CONTAINER_INVALID_ARGUMENT,     // PidOutOfRange
    TAVRINEL_CONTAINER_UNREGISTERED_STREAM,  // UnregisteredPid
    // the reader's kinds, then the writer's and reader's limits and malformed input
    TAVRINEL_CONTAINER_INVALID_DATA, TAVRINEL_CONTAINER_INVALID_DATA, TAVRINEL_CONTAINER_INVALID_DATA,
    TAVRINEL_CONTAINER_INVALID_DATA, TAVRINEL_CONTAINER_INVALID_DATA, TAVRINEL_CONTAINER_INVALID_DATA,
    TAVRINEL_CONTAINER_INVALID_DATA, TAVRINEL_CONTAINER_INVALID_DATA, TAVRINEL_CONTAINER_INVALID_DATA,
    TAVRINEL_CONTAINER_INVALID_DATA, TAVRINEL_CONTAINER_INVALID_DATA,
};
static_assert(kTs.size() == kinds_up_to(container::mpegts::TsError::Kind::BadSection));

// FrameTooLarge is the one kind answered as an invalid sample; the rest count as invalid data.
constexpr Table<6> kAdts = {
    TAVRINEL_CONTAINER_INVALID_DATA,    // UnsupportedSampleRate
    TAVRINEL_CONTAINER_INVALID_SAMPLE,  // FrameTooLarge
    TAVRINEL_CONTAINER_INVALID_DATA,    // BadSync
    TAVRINEL_CONTAINER_INVALID_DATA,    // ReservedIndex
    TAVRINEL_CONTAINER_INVALID_DATA,    // UnsupportedChannels
    TAVRINEL_CONTAINER_INVALID_DATA,    // InputLimit
};
static_assert(kAdts.size() == kinds_up_to(container::adts::AdtsError::Kind::InputLimit));

// As with ADTS, a single kind, BodyLengthMismatch, is reported against the sample and the others
// against the data.
constexpr Table<8> kMpegAudio = {
    TAVRINEL_CONTAINER_INVALID_DATA,    // UnsupportedBitrate
    TAVRINEL_CONTAINER_INVALID_DATA,    // UnsupportedSampleRate
    TAVRINEL_CONTAINER_INVALID_SAMPLE,  // BodyLengthMismatch
    TAVRINEL_CONTAINER_INVALID_DATA,    // BadHeader
    TAVRINEL_CONTAINER_INVALID_DATA,    // UnsupportedLayer
    TAVRINEL_CONTAINER_INVALID_DATA,    // UnsupportedVersion
    TAVRINEL_CONTAINER_INVALID_DATA,    // UnsupportedChannelMode
    TAVRINEL_CONTAINER_INVALID_DATA,    // InputLimit
};
static_assert(kMpegAudio.size() ==
              kinds_up_to(container::mpeg_audio::MpegAudioError::Kind::InputLimit));

// Pipeline family.

// Success first, then the kinds.
constexpr Table<6> kDecode = {
    TAVRINEL_PIPELINE_OK,
    TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION,  // Unsupported
    TAVRINEL_PIPELINE_NO_BACKEND,                 // NoBackend
    TAVRINEL_PIPELINE_INVALID_INPUT,              // InvalidInput
    TAVRINEL_PIPELINE_DECODER_BACKEND_FAILURE,    // BackendFailure
    TAVRINEL_PIPELINE_DECODER_CLOSED,             // Closed
};
// The added 1 is the success row: Closed is position 4, which makes 5 kinds and 6 rows.
static_assert(kDecode.size() == 1 + kinds_up_to(decoder::DecodeError::Closed));

// Success first, then the kinds.
constexpr Table<6> kEncode = {
    TAVRINEL_PIPELINE_OK,
    TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION,  // Unsupported
    TAVRINEL_PIPELINE_NO_BACKEND,                 // NoBackend
    TAVRINEL_PIPELINE_INVALID_INPUT,              // InvalidInput
    TAVRINEL_PIPELINE_ENCODER_BACKEND_FAILURE,    // BackendFailure
    TAVRINEL_PIPELINE_ENCODER_CLOSED,             // Closed
};
static_assert(kEncode.size() == 1 + kinds_up_to(encoder::EncodeError::Closed));

// The MP4 writer's refusals inside an encode session: 8 + the kind's position.
constexpr Table<3> kIsoBmffInSession = {
    TAVRINEL_PIPELINE_MP4_INVALID_TRACK,
    TAVRINEL_PIPELINE_MP4_INVALID_SAMPLE,
    TAVRINEL_PIPELINE_MP4_INVALID_DATA,
};
// Both tables are indexed by IsoBmffError, and kIsoBmff is already pinned to that enumeration, so
// equal sizes pin this one too.
static_assert(kIsoBmffInSession.size() == kIsoBmff.size());

// Capture kinds are folded into the codes an encode session already uses, so several share one:
// AccessDenied and DeviceLost both answer as an encoder backend failure. There is no success row,
// so the kind is used as the index without a shift.
constexpr Table<10> kCapturePipeline = {
    TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION,  // UnsupportedConfiguration
    TAVRINEL_PIPELINE_NO_BACKEND,                 // NoBackend
    TAVRINEL_PIPELINE_INVALID_INPUT,              // InvalidInput
    TAVRINEL_PIPELINE_ENCODER_BACKEND_FAILURE,    // BackendFailure
    TAVRINEL_PIPELINE_SESSION_FAILURE,            // BackendFailureNative
    TAVRINEL_PIPELINE_SESSION_FAILURE,            // RegionOutOfBounds
    TAVRINEL_PIPELINE_ENCODER_CLOSED,             // SessionClosed
    TAVRINEL_PIPELINE_ENCODER_BACKEND_FAILURE,    // AccessDenied
    TAVRINEL_PIPELINE_ENCODER_BACKEND_FAILURE,    // DeviceLost
    TAVRINEL_PIPELINE_SESSION_FAILURE,            // TimedOut
};
static_assert(kCapturePipeline.size() == kinds_up_to(device::CaptureError::Kind::TimedOut));

}  // namespace

std::int32_t isobmff_error_status(container::isobmff::IsoBmffError error) {
    return lookup(kIsoBmff, error);
}

std::int32_t webm_mux_adapter_error_status(const container::generic::WebMMuxAdapterError& error) {
    return lookup(kMuxAdapter, error.kind());
}

std::int32_t flv_mux_adapter_error_status(const container::flv::FlvMuxAdapterError& error) {
    return lookup(kMuxAdapter, error.kind());
}

std::int32_t replay_error_status(const container::replay::ReplayError& error) {
    return lookup(kReplay, error.kind());
}

std::int32_t ts_error_status(const container::mpegts::TsError& error) {
    return lookup(kTs, error.kind());
}

std::int32_t adts_error_status(const container::adts::AdtsError& error) {
    return lookup(kAdts, error.kind());
}

std::int32_t mpeg_audio_error_status(const container::mpeg_audio::MpegAudioError& error) {
    return lookup(kMpegAudio, error.kind());
}

// Every Ogg and WAV error is invalid data.
std::int32_t ogg_error_status(const container::ogg::OggError&) {
    // The error is not read, so a new kind of OggError needs no change here.
    return TAVRINEL_CONTAINER_INVALID_DATA;
}

std::int32_t wav_error_status(const container::wav::WavError&) {
    return TAVRINEL_CONTAINER_INVALID_DATA;
}

std::int32_t decode_error_status(decoder::DecodeError error) {
    // The 1 steps over the success row. Unsupported, at position 0, reads index 1; without the
    // shift it would be answered as TAVRINEL_PIPELINE_OK.
    return lookup(kDecode, 1 + static_cast<std::size_t>(error));
}

std::int32_t decode_error_status(const Status<decoder::DecodeError>& outcome) {
    // The error may be read only when the outcome is not ok, so success takes row 0 directly.
    return outcome.ok() ? kDecode[0] : decode_error_status(outcome.error());
}

std::int32_t opus_error_status(const sw::opus::OpusError& error) {
    // Opus has no table of its own: the error is first turned into a decode error, so the result
    // is one of the codes in kDecode.
    return decode_error_status(decoder::decode_error_from_opus(error));
}

std::int32_t encode_error_status(encoder::EncodeError error) {
    // Shifted past the success row as for decoding: Closed, at position 4, reads index 5,
    // TAVRINEL_PIPELINE_ENCODER_CLOSED.
    return lookup(kEncode, 1 + static_cast<std::size_t>(error));
}

std::int32_t encode_error_status(const Status<encoder::EncodeError>& outcome) {
    return outcome.ok() ? kEncode[0] : encode_error_status(outcome.error());
}

std::int32_t encode_session_error_code(const encoder::EncodeSessionError& error) {
    using Kind = encoder::EncodeSessionError::Kind;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a kind added without a case.
    switch (error.kind()) {
        case Kind::Encoder: return encode_error_status(error.encoder_error());
        case Kind::Mux: {
            const auto& mux = error.mux_error();
            // Only an MP4 refusal keeps its detail, and mp4_error is read only once the kind is
            // known to be Mp4. InvalidSample, at position 1, gives
            // TAVRINEL_PIPELINE_MP4_INVALID_SAMPLE. Any other muxer's refusal becomes a plain
            // session failure.
            if (mux.kind() == container::generic::ContainerMuxError::Kind::Mp4) {
                return lookup(kIsoBmffInSession, mux.mp4_error());
            }
            return TAVRINEL_PIPELINE_SESSION_FAILURE;
        }
        // These kinds have no code of their own, so the caller sees the same number for all three.
        case Kind::Filter:
        case Kind::AudioProcessing:
        case Kind::NoAudioTrack: return TAVRINEL_PIPELINE_SESSION_FAILURE;
    }
    // Every case above returns, so this is reached only when the kind holds a number that no case
    // names.
    raise_fault("EncodeSessionError outside its kinds");
}

std::int32_t capture_error_pipeline_status(const device::CaptureError& error) {
    return lookup(kCapturePipeline, error.kind());
}

}  // namespace tavrinel::ffi
