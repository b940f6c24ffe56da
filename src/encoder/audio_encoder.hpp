#pragma once
// The interface of audio encoders: interleaved PCM in, compressed packets out, on the caller's
// thread.

#include <cstdint>
#include <optional>

#include "core/audio_frame.hpp"
#include "core/bytes.hpp"
#include "core/codec.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/sample_format.hpp"
#include "core/stream_info.hpp"
#include "encoder/encode_error.hpp"

namespace tavrinel::encoder {

struct AudioEncodeConfig {
    // AAC: the unit of the timestamps. Opus: the duration of one Opus frame.
    std::uint64_t time_base_num = 0;
    std::uint32_t time_base_den = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t bitrate = 0;  // bits per second; 0: the encoder's default
    std::uint16_t channels = 0;
    Codec codec = Codec::Aac;
    SampleFormat sample_format = SampleFormat::F32;
};

class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;

    // Valid until the next call on the encoder.
    virtual const StreamInfo& stream_info() const = 0;
    virtual Status<EncodeError> push_pcm(const AudioFrame& frame) = 0;
    virtual Result<std::optional<MediaPacket>, EncodeError> poll_packet() = 0;
    // Ends the input; queued packets stay pollable.
    virtual Status<EncodeError> flush() = 0;
    // What a container stores to describe the stream when its configuration is empty (the
    // "OpusHead" of an Opus encoder); empty when the configuration says it all.
    virtual Bytes identification_header() const { return {}; }
};

}  // namespace tavrinel::encoder
