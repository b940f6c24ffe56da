#pragma once
// The container family's statuses for the errors its exports meet. Each mapping is a switch over
// the error's kinds, so a kind added without its status fails to build; a mapped failure leaves
// the handle usable.

#include <cstdint>

#include "container/adts/adts_error.hpp"
#include "container/flv/flv_mux_adapter_error.hpp"
#include "container/generic/mp4_mux_adapter_error.hpp"
#include "container/generic/webm_mux_adapter_error.hpp"
#include "container/isobmff/writer/isobmff_error.hpp"
#include "container/mpeg_audio/mpeg_audio_error.hpp"
#include "container/mpegts/ts_error.hpp"
#include "container/ogg/ogg_error.hpp"
#include "container/replay/replay_error.hpp"
#include "container/wav/wav_error.hpp"

namespace tavrinel::ffi {

// The fragmented MP4 writer's refusals.
std::int32_t isobmff_error_status(const container::isobmff::IsoBmffError& error);
// The generic muxer's track registration and packet push on a fragmented MP4 muxer.
std::int32_t mp4_mux_adapter_error_status(const container::generic::Mp4MuxAdapterError& error);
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

}  // namespace tavrinel::ffi
