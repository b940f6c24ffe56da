#pragma once
// The Opus encode session as an audio encoder, with its errors as encode errors.

#include "core/result.hpp"
#include "encoder/audio_encoder.hpp"
#include "sw/opus/opus_encode_session.hpp"

namespace tavrinel::encoder {

// Libopus failures are BackendFailure, refused input InvalidInput, a closed session Closed.
EncodeError encode_error_from_opus(const sw::opus::OpusError& error);

// An Opus session for the configuration: Unsupported unless the codec is Opus and the samples
// F32; the bitrate when it is not 0, the time base as the frame duration, no in-band FEC,
// application Audio.
Result<sw::opus::OpusEncodeSession, EncodeError> open_opus_encoder(const AudioEncodeConfig& config);

class OpusAudioEncoder final : public AudioEncoder {
public:
    explicit OpusAudioEncoder(sw::opus::OpusEncodeSession session) : session_(std::move(session)) {}

    const StreamInfo& stream_info() const override { return session_.stream_info(); }
    Status<EncodeError> push_pcm(const AudioFrame& frame) override;
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override { return session_.poll_packet(); }
    Status<EncodeError> flush() override {
        session_.finish();
        return {};
    }
    Bytes identification_header() const override { return session_.identification_header(); }

private:
    sw::opus::OpusEncodeSession session_;
};

}  // namespace tavrinel::encoder
