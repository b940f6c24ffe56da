#pragma once
// The platform's Opus decoder transform, opened only to learn whether this machine has it: the
// decoder support probe asks it for Opus. The audio decode sessions decode Opus with libopus
// instead, so nothing here decodes.

#include <cstdint>
#include <deque>

#include "core/audio_frame.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"
#include "decoder/audio_decode_config.hpp"
#include "decoder/decode_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mf/media_foundation_start.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::decoder::mf {

// The opened transform with what an audio decoder keeps beside it.
struct MfOpusDecoder {
    // First, so that it goes last: Media Foundation runs until everything of it is released.
    platform::mf::MediaFoundationStart media_foundation;
    std::deque<AudioFrame> frames;  // empty: nothing is decoded
    StreamInfo stream_info;         // audio, Opus, the configured rate, channels and time base
    platform::ComPtr<IMFTransform> transform;
    TimeBase time_base;
    std::uint32_t output_size = 1;  // bytes of the output stream's samples
    std::uint16_t channels = 0;
    bool closed = false;
};

// The Opus decoder transform created by its class identifier, with an Opus input type of the
// configuration's rate and channels, the first output type it offers, and streaming begun.
// InvalidInput for a rate, channel count or time-base denominator of 0; Media Foundation's start-up
// failure as the other opens report it; BackendFailure when the transform is missing or refuses a
// step. The codec configuration is not read.
Result<MfOpusDecoder, DecodeError> probe_opus_decoder_mft(const AudioDecodeConfig& config);

}  // namespace tavrinel::decoder::mf
