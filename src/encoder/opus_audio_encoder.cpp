#include "encoder/opus_audio_encoder.hpp"

namespace tavrinel::encoder {

EncodeError encode_error_from_opus(const sw::opus::OpusError& error) {
    using Kind = sw::opus::OpusError::Kind;
    switch (error.kind()) {
        case Kind::Libopus: return EncodeError::backend_failure().with_cause(error.code(), "libopus");
        case Kind::UnsupportedSampleFormat:
        case Kind::FormatMismatch:
        case Kind::FrameSizeMismatch:
        case Kind::InvalidFrameDuration: return EncodeError::invalid_input();
        case Kind::Closed: return EncodeError::closed();
    }
    return EncodeError::backend_failure();
}

Result<sw::opus::OpusEncodeSession, EncodeError> open_opus_encoder(const AudioEncodeConfig& config) {
    if (config.codec != Codec::Opus || config.sample_format != SampleFormat::F32) return Err(EncodeError::unsupported());
    sw::opus::OpusEncodeConfig opus;
    if (config.bitrate != 0) opus.bitrate = config.bitrate;
    opus.time_base = TimeBase{config.time_base_num, config.time_base_den};
    opus.sample_rate = config.sample_rate;
    opus.channels = config.channels;
    opus.inband_fec = false;
    opus.application = sw::opus::OpusApplication::Audio;
    opus.packet_loss_percent = 0;
    auto session = sw::opus::OpusEncodeSession::open(opus);
    if (!session.ok()) return Err(encode_error_from_opus(session.error()));
    return std::move(session).value();
}

Status<EncodeError> OpusAudioEncoder::push_pcm(const AudioFrame& frame) {
    auto pushed = session_.push_frame(frame);
    if (!pushed.ok()) return Err(encode_error_from_opus(pushed.error()));
    return {};
}

}  // namespace tavrinel::encoder
