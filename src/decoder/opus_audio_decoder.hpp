#pragma once
// Opus packets through the library's own libopus session. An empty packet asks libopus to
// conceal a lost one; the discard flag is not read, since a discarded packet still primes the
// decoder for the next.

#include "decoder/audio_decode_config.hpp"
#include "decoder/audio_decoder.hpp"
#include "sw/opus/opus_decode_session.hpp"

namespace tavrinel::decoder {

class OpusAudioDecoder final : public AudioDecoder {
public:
    // The session's refusal as a decode error: a frame duration or format it cannot take is
    // InvalidInput, libopus refusing the rate or channel count BackendFailure.
    static Result<OpusAudioDecoder, DecodeError> open(const AudioDecodeConfig& config);

    const StreamInfo& stream_info() const override { return session_.stream_info(); }
    Status<DecodeError> push_packet(const MediaPacket& packet) override;
    Result<std::optional<AudioFrame>, DecodeError> poll_frame() override;
    // Nothing is held back by libopus: flushing only closes the session for input.
    Status<DecodeError> flush() override;

private:
    explicit OpusAudioDecoder(sw::opus::OpusDecodeSession session) : session_(std::move(session)) {}

    sw::opus::OpusDecodeSession session_;
};

}  // namespace tavrinel::decoder
