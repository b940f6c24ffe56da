#pragma once
// The audio encoder the AAC exports hold: the Media Foundation AAC encoder, an Opus session, or
// nothing (closed).

#include <variant>

#include "encoder/audio_encoder.hpp"
#include "encoder/mf/mf_aac_encoder.hpp"
#include "encoder/opus_audio_encoder.hpp"

namespace tavrinel::encoder {

class AudioEncoderBackend final : public AudioEncoder {
public:
    // AAC through Media Foundation; Opus through its session (F32 samples only); any other codec
    // Unsupported.
    static Result<AudioEncoderBackend, EncodeError> open(const AudioEncodeConfig& config);
    AudioEncoderBackend() = default;  // closed

    const StreamInfo& stream_info() const override;
    Status<EncodeError> push_pcm(const AudioFrame& frame) override;
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override;
    Status<EncodeError> flush() override;

private:
    using Inner = std::variant<std::monostate, mf::MfAacEncoder, OpusAudioEncoder>;
    explicit AudioEncoderBackend(Inner inner) : inner_(std::move(inner)) {}

    Inner inner_;
};

}  // namespace tavrinel::encoder
