// Audio decode session exports (pipeline family): AAC and Opus packets in, float PCM blocks out.

#include "decoder/audio_decode_session.hpp"
#include "ffi/family.hpp"
#include "ffi/frame_records.hpp"
#include "ffi/guard.hpp"
#include "ffi/handles.hpp"
#include "ffi/pipeline_status.hpp"
#include "ffi/records.hpp"
#include "tavrinel/pipeline.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = PipelineFamily;

// Runs AAC or Opus decoding behind a C handle that holds the decode session by value. The config
// builders only fill a record; the open checks it, converts it and creates the session. Packets
// then go in through push, and decoded blocks come out through poll, the one export that hands out
// frames. These calls work on the same session state, and decoder errors leave as status numbers
// through decode_error_status.
struct TavrinelAudioDecodeSession : StateHandle<decoder::AudioDecodeSession> {
    using StateHandle::StateHandle;
};

namespace {

using Opened = Result<std::unique_ptr<TavrinelAudioDecodeSession>, std::int32_t>;

// Stores the codec config as a bare pointer and length, so the caller's bytes must stay valid
// until the open has run. Nothing is checked here.
TavrinelAudioDecodeConfig config_record(std::uint32_t codec, std::uint32_t sample_rate,
                                        std::uint16_t channels, TavrinelTimeBase time_base,
                                        const std::uint8_t* config, std::size_t config_len) {
    TavrinelAudioDecodeConfig out{};
    out.codec = codec;
    out.sample_rate = sample_rate;
    out.channels = channels;
    out.time_base = time_base;
    out.codec_config = config;
    out.codec_config_len = config_len;
    return out;
}

Opened open_session(const TavrinelAudioDecodeConfig& config) {
    // An unknown codec number briefly maps to Opus, but the next test refuses it before the value
    // is used. That test also comes ahead of the rate and channel check, so an unknown codec with
    // rate 0 reports the unsupported configuration.
    const Codec codec = config.codec == TAVRINEL_CODEC_AAC ? Codec::Aac : Codec::Opus;
    if (config.codec != TAVRINEL_CODEC_AAC && config.codec != TAVRINEL_CODEC_OPUS) {
        return Err(TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION);
    }
    if (config.sample_rate == 0 || config.channels == 0) return Err(TAVRINEL_PIPELINE_INVALID_INPUT);

    decoder::AudioDecodeConfig internal;
    if (codec == Codec::Aac) {
        // Only AAC reads the codec config; for Opus both fields are ignored. The pointer and
        // length are checked before bytes_of forms a view of them, and the session gets a copy
        // instead of the caller's buffer.
        if (bad_data(config.codec_config, config.codec_config_len)) {
            return Err(TAVRINEL_PIPELINE_INVALID_ARGUMENT);
        }
        internal.codec_config = Bytes::copy_of(bytes_of(config.codec_config, config.codec_config_len));
    }
    internal.time_base = time_base_from_c(config.time_base);
    internal.sample_rate = config.sample_rate;
    internal.channels = config.channels;

    auto session = decoder::AudioDecodeSession::open(codec, internal);
    if (!session.ok()) return Err(decode_error_status(session.error()));
    return std::make_unique<TavrinelAudioDecodeSession>(std::move(session).value());
}

}  // namespace

TAVRINEL_API TavrinelAudioDecodeConfig tavrinel_audio_decode_config_aac(
    std::uint32_t sample_rate, std::uint16_t channels, TavrinelTimeBase time_base,
    const std::uint8_t* config, std::size_t config_len) noexcept {
    return config_record(TAVRINEL_CODEC_AAC, sample_rate, channels, time_base, config, config_len);
}

TAVRINEL_API TavrinelAudioDecodeConfig tavrinel_audio_decode_config_opus(
    std::uint32_t sample_rate, std::uint16_t channels, TavrinelTimeBase time_base) noexcept {
    return config_record(TAVRINEL_CODEC_OPUS, sample_rate, channels, time_base, nullptr, 0);
}

TAVRINEL_API std::int32_t tavrinel_audio_decode_session_open(
    const TavrinelAudioDecodeConfig* config, TavrinelAudioDecodeSession** out_session) noexcept {
    return open<Family>(config, out_session, [&] { return open_session(*config); });
}

TAVRINEL_API std::int32_t tavrinel_audio_decode_session_push_packet(
    TavrinelAudioDecodeSession* session, const TavrinelPacket* packet) noexcept {
    return call<Family>(session, {packet}, [&](TavrinelAudioDecodeSession& h) -> std::int32_t {
        // A packet record that cannot be converted is refused here, and the decoder never sees it.
        const std::optional<MediaPacket> internal = packet_from_c(*packet);
        if (!internal) return TAVRINEL_PIPELINE_INVALID_ARGUMENT;
        return decode_error_status(h.state.push_packet(*internal));
    });
}

TAVRINEL_API std::int32_t tavrinel_audio_decode_session_poll_frame(
    TavrinelAudioDecodeSession* session, TavrinelDecodedAudioFrame* out_frame,
    std::uint8_t* out_has_frame) noexcept {
    return call<Family>(session, {out_frame, out_has_frame},
                        [&](TavrinelAudioDecodeSession& h) -> std::int32_t {
        auto polled = h.state.poll_frame();
        if (!polled.ok()) return decode_error_status(polled.error());
        // Having no block ready is a success with the flag at 0, not an error, and this lambda
        // leaves the frame record alone.
        if (!polled.value()) {
            *out_has_frame = 0;
            return Family::kOk;
        }
        audio_frame_to_c(std::move(*polled.value()), *out_frame);
        *out_has_frame = 1;
        return Family::kOk;
    });
}

// Returns only a status; blocks the flush makes available have to be fetched with poll_frame.
TAVRINEL_API std::int32_t tavrinel_audio_decode_session_flush(TavrinelAudioDecodeSession* session) noexcept {
    return call<Family>(session, {}, [](TavrinelAudioDecodeSession& h) {
        return decode_error_status(h.state.flush());
    });
}

// Returns nothing, so a caller that needs the last decoder errors must get them from flush and
// poll before closing.
TAVRINEL_API void tavrinel_audio_decode_session_close(TavrinelAudioDecodeSession* session) noexcept {
    close(session);
}
