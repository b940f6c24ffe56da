// Audio encoders: configuration, open, push, poll, description, flush and close (pipeline
// family).

#include <cstring>

#include "encoder/audio_encoder_backend.hpp"
#include "encoder/opus_audio_encoder.hpp"
#include "ffi/audio_encoder_handle.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "ffi/pipeline_status.hpp"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = PipelineFamily;

namespace {

// The codec numbers as C callers write them in the config record. Open refuses anything else, so
// the code after its checks can treat "not Opus" as AAC.
constexpr std::uint32_t kAac = 4;
constexpr std::uint32_t kOpus = 5;
constexpr std::uint32_t kF32 = 2;
// What the library writes in the second word of every stream record it fills.
constexpr std::uint32_t kStreamRecordMark = 11;

// The record starts zeroed, so fields not set here, the bitrate among them, stay 0 unless the
// caller fills them in before open, which passes the bitrate on as it stands.
TavrinelAudioEncodeConfig config_of(std::uint32_t codec, std::uint32_t rate, std::uint16_t channels, TavrinelTimeBase tb) {
    TavrinelAudioEncodeConfig config{};
    config.codec = codec;
    config.sample_rate = rate;
    config.channels = channels;
    config.sample_format = kF32;
    config.timebase = tb;
    return config;
}

// Both branches move the concrete encoder to the heap behind the AudioEncoder interface, so the
// handle and the later calls need not know which one they drive.
Result<std::unique_ptr<encoder::AudioEncoder>, encoder::EncodeError> open_encoder(const encoder::AudioEncodeConfig& config) {
    if (config.codec == Codec::Opus) {
        auto opus = encoder::open_opus_encoder(config);
        if (!opus.ok()) return Err(opus.error());
        return std::unique_ptr<encoder::AudioEncoder>(std::make_unique<encoder::OpusAudioEncoder>(std::move(opus).value()));
    }
    // Every codec but Opus lands here. The open export has let only AAC and Opus through by then,
    // so in practice this is the AAC path.
    auto backend = encoder::AudioEncoderBackend::open(config);
    if (!backend.ok()) return Err(backend.error());
    return std::unique_ptr<encoder::AudioEncoder>(std::make_unique<encoder::AudioEncoderBackend>(std::move(backend).value()));
}

}  // namespace

extern "C" {

TAVRINEL_API TavrinelAudioEncodeConfig tavrinel_audio_encode_config_aac(std::uint32_t sample_rate,
                                                                      TavrinelTimeBase timebase) noexcept {
    // The channel count is fixed at 2; a caller that wants another sets the field in the returned
    // record.
    return config_of(kAac, sample_rate, 2, timebase);
}

TAVRINEL_API TavrinelAudioEncodeConfig tavrinel_audio_encode_config_opus(std::uint32_t sample_rate, std::uint16_t channels,
                                                                       TavrinelTimeBase timebase) noexcept {
    return config_of(kOpus, sample_rate, channels, timebase);
}

TAVRINEL_API std::int32_t tavrinel_audio_encoder_open(const TavrinelAudioEncodeConfig* config,
                                                      TavrinelAudioEncoder** out) noexcept {
    // The body reads config without a null test of its own, so it relies on the open helper to
    // refuse null pointers before running it.
    return open<Family>(config, out, [&]() -> Result<std::unique_ptr<TavrinelAudioEncoder>, std::int32_t> {
        // The order of the checks decides the status: codec 7 with a sample rate of 0 answers
        // unsupported configuration, not invalid input, because the zero checks come last.
        if (config->codec != kAac && config->codec != kOpus) return Err(std::int32_t{TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION});
        if (config->sample_format != kF32) return Err(std::int32_t{TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION});
        if (config->sample_rate == 0 || config->channels == 0) return Err(std::int32_t{TAVRINEL_PIPELINE_INVALID_INPUT});
        encoder::AudioEncodeConfig c;
        c.time_base_num = config->timebase.num;
        c.time_base_den = config->timebase.den;
        c.sample_rate = config->sample_rate;
        c.bitrate = config->bitrate;
        c.channels = config->channels;
        c.codec = config->codec == kOpus ? Codec::Opus : Codec::Aac;
        c.sample_format = SampleFormat::F32;
        auto opened = open_encoder(c);
        if (!opened.ok()) return Err(encode_error_status(opened.error()));
        return std::make_unique<TavrinelAudioEncoder>(std::move(opened).value());
    });
}

TAVRINEL_API std::int32_t tavrinel_audio_encode_session_push_pcm(TavrinelAudioEncoder* encoder,
                                                                 const TavrinelAudioFrame* frame) noexcept {
    return call<Family>(encoder, {frame}, [&](TavrinelAudioEncoder& h) -> std::int32_t {
        // The format is checked before the data pointer, so a frame wrong in both ways answers
        // unsupported configuration.
        if (frame->sample_format != kF32) return TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION;
        if (bad_data(frame->data, frame->len)) return Family::kInvalidArgument;
        AudioFrame pcm;
        // The samples are copied, so the encoder never refers to the caller's buffer and the
        // caller may reuse it once the call returns.
        pcm.payload = Bytes::copy_of(bytes_of(frame->data, frame->len));
        pcm.pts = frame->pts;
        pcm.duration = frame->duration;
        // Rate and channels come from the frame and are not compared here with those given at
        // open; judging a mismatch is left to push_pcm.
        pcm.sample_rate = frame->sample_rate;
        pcm.channels = frame->channels;
        pcm.format = SampleFormat::F32;
        return encode_error_status(h.object->push_pcm(pcm));
    });
}

TAVRINEL_API std::int32_t tavrinel_audio_encode_session_poll_packet(TavrinelAudioEncoder* encoder, TavrinelPipelinePacket* out,
                                                                    std::uint8_t* has_packet) noexcept {
    return call<Family>(encoder, {out, has_packet}, [&](TavrinelAudioEncoder& h) -> std::int32_t {
        *out = TavrinelPipelinePacket{};
        *has_packet = 0;
        // Both outputs are cleared before this poll, so an error or an empty poll leaves a zeroed
        // record and has_packet at 0.
        auto polled = h.object->poll_packet();
        if (!polled.ok()) return encode_error_status(polled.error());
        // Having no packet ready is a success, so a caller must look at has_packet and not only at
        // the status.
        if (!polled.value()) return Family::kOk;
        const MediaPacket& packet = *polled.value();
        // The payload is handed out before any field is written, and has_packet is raised last:
        // the flag is 1 only with a complete record.
        const HandedBytes data = hand_out_bytes(packet.payload.span());
        out->pts = packet.pts;
        out->dts = packet.dts;
        out->duration = packet.duration;
        out->keyframe = packet.keyframe ? 1 : 0;
        out->discard = packet.discard ? 1 : 0;
        out->data = data.data;
        out->len = data.len;
        *has_packet = 1;
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_audio_encode_session_stream_info(TavrinelAudioEncoder* encoder,
                                                                    TavrinelPipelineStreamInfo* out) noexcept {
    return call<Family>(encoder, {out}, [&](TavrinelAudioEncoder& h) -> std::int32_t {
        // This must be read before the record is overwritten below, or the caller's value would be
        // lost.
        const std::uint32_t reserved = out->reserved;  // left as the caller had it unless filled
        TavrinelPipelineStreamInfo record{};
        record.codec = kAac;
        record.reserved = reserved;
        *out = record;
        const StreamInfo& info = h.object->stream_info();
        // On this path the caller is left with the placeholder stored above: codec AAC, its own
        // reserved value, and zero everywhere else.
        if (info.kind != StreamKind::Audio) return TAVRINEL_PIPELINE_SESSION_FAILURE;
        const HandedBytes config = hand_out_bytes(info.codec_config.span());
        // The enum value goes out unconverted, so the numbering of Codec is part of the C
        // interface and cannot be changed freely.
        record.codec = static_cast<std::uint32_t>(info.codec);
        // The mark replaces the caller's reserved value only on success: a caller that passed 0
        // finds 11 after a filled record and still 0 after a failure.
        record.reserved = kStreamRecordMark;
        record.timebase.num = info.time_base.num;
        record.timebase.den = info.time_base.den;
        record.sample_rate = info.sample_rate;
        record.channels = info.channels;
        record.codec_config = config.data;
        record.codec_config_len = config.len;
        *out = record;
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_audio_encode_session_flush(TavrinelAudioEncoder* encoder) noexcept {
    // Flush answers only a status; packets leave the encoder through the poll export.
    return call<Family>(encoder, {}, [&](TavrinelAudioEncoder& h) { return encode_error_status(h.object->flush()); });
}

TAVRINEL_API void tavrinel_audio_encode_session_close(TavrinelAudioEncoder* encoder) noexcept { close(encoder); }

}
