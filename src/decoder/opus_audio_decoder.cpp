#include "decoder/opus_audio_decoder.hpp"

#include <utility>

#include "decoder/opus_decode_error.hpp"

namespace tavrinel::decoder {

Result<OpusAudioDecoder, DecodeError> OpusAudioDecoder::open(const AudioDecodeConfig& config) {
    auto session = sw::opus::OpusDecodeSession::open(
        {config.time_base, config.sample_rate, config.channels});
    if (!session.ok()) return Err(decode_error_from_opus(session.error()));
    return OpusAudioDecoder(std::move(session).value());
}

Status<DecodeError> OpusAudioDecoder::push_packet(const MediaPacket& packet) {
    auto pushed = session_.push_packet(packet);
    if (!pushed.ok()) return Err(decode_error_from_opus(pushed.error()));
    return {};
}

Result<std::optional<AudioFrame>, DecodeError> OpusAudioDecoder::poll_frame() {
    return session_.poll_frame();
}

Status<DecodeError> OpusAudioDecoder::flush() {
    session_.close();
    return {};
}

}  // namespace tavrinel::decoder
