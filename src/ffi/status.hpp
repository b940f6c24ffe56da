#pragma once
// The fixed tables that turn an internal error into a status code of an export family. Each
// table depends only on the order of the error's kinds; a mapped failure leaves the handle usable.

#include <cstdint>

#include "container/adts/adts_error.hpp"
#include "container/flv/flv_mux_adapter_error.hpp"
#include "container/generic/webm_mux_adapter_error.hpp"
#include "container/isobmff/writer/isobmff_error.hpp"
#include "container/mpeg_audio/mpeg_audio_error.hpp"
#include "container/mpegts/ts_error.hpp"
#include "container/ogg/ogg_error.hpp"
#include "container/replay/replay_error.hpp"
#include "container/wav/wav_error.hpp"
#include "core/result.hpp"
#include "decoder/decode_error.hpp"
#include "device/capture_error.hpp"
#include "encoder/encode_error.hpp"
#include "encoder/encode_session_error.hpp"
#include "ffi/device_status.hpp"
#include "sw/opus/opus_error.hpp"

namespace tavrinel::ffi {

// Container family.

// The fragmented MP4 muxer's track registration and packet push.
std::int32_t isobmff_error_status(container::isobmff::IsoBmffError error);
// The same exports on a WebM muxer: every writer refusal is invalid data.
std::int32_t webm_mux_adapter_error_status(const container::generic::WebMMuxAdapterError& error);
std::int32_t flv_mux_adapter_error_status(const container::flv::FlvMuxAdapterError& error);
std::int32_t replay_error_status(const container::replay::ReplayError& error);
// The MPEG-TS writer.
std::int32_t ts_error_status(const container::mpegts::TsError& error);
// The ADTS writer.
std::int32_t adts_error_status(const container::adts::AdtsError& error);
// The MP3 writer.
std::int32_t mpeg_audio_error_status(const container::mpeg_audio::MpegAudioError& error);
// The Ogg writer.
std::int32_t ogg_error_status(const container::ogg::OggError& error);
// tavrinel_wav_parse. (A spent WAV writer is a state check: ContainerFamily's wrong state.)
std::int32_t wav_error_status(const container::wav::WavError& error);

// Pipeline family.

// One table with success in front: an operation's bare outcome answers 0 for success.
std::int32_t decode_error_status(decoder::DecodeError error);
std::int32_t decode_error_status(const Status<decoder::DecodeError>& outcome);
// An Opus decode session's failure, taken as a decode error first.
std::int32_t opus_error_status(const sw::opus::OpusError& error);
// One table with success in front, as for decoding.
std::int32_t encode_error_status(encoder::EncodeError error);
std::int32_t encode_error_status(const Status<encoder::EncodeError>& outcome);
std::int32_t encode_session_error_code(const encoder::EncodeSessionError& error);
// A capture failure met by an encode session pulling a frame from a capture handle.
std::int32_t capture_error_pipeline_status(const device::CaptureError& error);

}  // namespace tavrinel::ffi
