#include "decoder/audio_decode_session.hpp"

#include <utility>

#include "core/fault.hpp"
#include "decoder/mf/aac_decoder.hpp"
#include "decoder/opus_audio_decoder.hpp"

namespace tavrinel::decoder {

namespace {

template <class Decoder>
Result<std::unique_ptr<AudioDecoder>, DecodeError> boxed(Result<Decoder, DecodeError>&& opened) {
    if (!opened.ok()) return Err(opened.error());
    return std::unique_ptr<AudioDecoder>(std::make_unique<Decoder>(std::move(opened).value()));
}

}  // namespace

Result<AudioDecodeSession, DecodeError> AudioDecodeSession::open(Codec codec,
                                                                 const AudioDecodeConfig& config) {
    if (codec != Codec::Aac && codec != Codec::Opus) return Err(DecodeError::unsupported());
    if (config.sample_rate == 0 || config.channels == 0) return Err(DecodeError::invalid_input());
    if (codec == Codec::Aac && config.codec_config.empty()) return Err(DecodeError::invalid_input());

    auto decoder = codec == Codec::Aac ? boxed(mf::AacDecoder::open(config))
                                       : boxed(OpusAudioDecoder::open(config));
    if (!decoder.ok()) return Err(decoder.error());
    return AudioDecodeSession(codec, std::move(decoder).value());
}

AudioDecodeSession::AudioDecodeSession(Codec codec, std::unique_ptr<AudioDecoder> decoder)
    : codec_(codec), decoder_(std::move(decoder)) {
    TAV_CHECK(decoder_ != nullptr);
}

Status<DecodeError> AudioDecodeSession::push_packet(const MediaPacket& packet) {
    if (codec_ == Codec::Aac && packet.payload.empty()) return Err(DecodeError::invalid_input());
    return decoder_->push_packet(packet);
}

}  // namespace tavrinel::decoder
