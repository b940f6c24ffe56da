#pragma once
// An audio decode session: AAC through the platform's AAC decoder, Opus through libopus, behind
// one push/poll shape.

#include <memory>
#include <optional>

#include "core/codec.hpp"
#include "decoder/audio_decode_config.hpp"
#include "decoder/audio_decoder.hpp"

namespace tavrinel::decoder {

class AudioDecodeSession {
public:
    // Unsupported for a codec other than AAC and Opus; InvalidInput for a rate or channel count
    // of 0, or AAC without its AudioSpecificConfig; then what the codec's decoder answers.
    static Result<AudioDecodeSession, DecodeError> open(Codec codec, const AudioDecodeConfig& config);

    // A session over a decoder the caller made (the codec decides the input rules).
    AudioDecodeSession(Codec codec, std::unique_ptr<AudioDecoder> decoder);

    Codec codec() const { return codec_; }
    // AAC has no packet-loss concealment, so an empty AAC packet is InvalidInput; an empty Opus
    // packet is concealed.
    Status<DecodeError> push_packet(const MediaPacket& packet);
    Result<std::optional<AudioFrame>, DecodeError> poll_frame() { return decoder_->poll_frame(); }
    Status<DecodeError> flush() { return decoder_->flush(); }

private:
    Codec codec_;
    std::unique_ptr<AudioDecoder> decoder_;
};

}  // namespace tavrinel::decoder
