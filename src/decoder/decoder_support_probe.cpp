#include "decoder/decoder_support_probe.hpp"

#include "core/codec.hpp"
#include "decoder/mf/aac_decoder.hpp"
#include "decoder/mf/opus_decoder_probe.hpp"
#include "decoder/video_decoder_table.hpp"

namespace tavrinel::decoder {

namespace {

// AAC LC, 44100 Hz, two channels.
constexpr std::uint8_t kAacLcStereo[] = {0x12, 0x10};
constexpr std::uint32_t kProbeVideoSize = 64;

DecoderSupport probe_aac() {
    AudioDecodeConfig config;
    config.codec_config = Bytes::copy_of(kAacLcStereo);
    config.time_base = TimeBase{1, 44100};
    config.sample_rate = 44100;
    config.channels = 2;
    return mf::AacDecoder::open(config).ok() ? DecoderSupport::Supported : DecoderSupport::Failed;
}

// The platform's Opus decoder transform at 48 kHz stereo. The sessions decode Opus with libopus,
// so this answer concerns the platform's transform, not what a session can decode.
DecoderSupport probe_opus() {
    AudioDecodeConfig config;
    config.time_base = TimeBase{1, 48000};
    config.sample_rate = 48000;
    config.channels = 2;
    return mf::probe_opus_decoder_mft(config).ok() ? DecoderSupport::Supported : DecoderSupport::Failed;
}

DecoderSupport probe_video(Codec codec) {
    VideoDecodeConfig config;
    config.time_base = TimeBase{1, 30};
    config.width = kProbeVideoSize;
    config.height = kProbeVideoSize;
    config.cpu_output = true;
    config.codec = codec;
    auto decoder = open_boxed_video_decoder(config);
    if (decoder.ok()) return DecoderSupport::Supported;
    return decoder.error().kind() == DecodeError::Kind::Unsupported ? DecoderSupport::Unsupported
                                                                      : DecoderSupport::Failed;
}

}  // namespace

DecoderSupport decoder_support_probe(Codec codec) {
    switch (codec) {
        case Codec::Aac: return probe_aac();
        case Codec::Opus: return probe_opus();
        default: return probe_video(codec);
    }
}

}  // namespace tavrinel::decoder
