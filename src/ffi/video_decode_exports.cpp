// Video decode sessions (pipeline family): the configuration constructor, open, push, poll,
// flush and close, over the platform's video decoder with frames in memory.

#include "core/codec.hpp"
#include "decoder/video_decoder_table.hpp"
#include "ffi/family.hpp"
#include "ffi/frame_records.hpp"
#include "ffi/guard.hpp"
#include "ffi/pipeline_status.hpp"
#include "ffi/records.hpp"
#include "tavrinel/video_decode.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = PipelineFamily;

// Puts a C interface over a platform video decoder, one decoder per session handle. Opening turns
// the C configuration record into the decoder's own, opens the decoder and hands the caller a
// session that owns it. Packets are then pushed in and frames polled out through separate calls,
// so a push need not yield a frame. Decoder errors leave as status codes through one mapping,
// decode_error_status.
struct TavrinelDecodeSession : InterfaceHandle<decoder::VideoDecoder> {
    using InterfaceHandle::InterfaceHandle;
};

namespace {

// Only the low byte of the codec counts; one that names nothing is refused as Unsupported, the
// answer the decoder gave it.
Result<decoder::VideoDecodeConfig, std::int32_t> config_from_c(const TavrinelVideoDecodeConfig& record) {
    // A value of 0x0102 is looked up as 0x02: the upper 24 bits are dropped, not refused.
    const auto codec = codec_from_u32(record.codec & 0xFFu);
    if (!codec) return Err(decode_error_status(decoder::DecodeError::unsupported()));
    decoder::VideoDecodeConfig config;
    config.codec_config = Bytes::copy_of(bytes_of(record.codec_config, record.codec_config_len));
    config.time_base = {record.time_base.num, record.time_base.den};
    config.width = record.width;
    config.height = record.height;
    config.cpu_output = true;
    // Any bit of the low byte sets this, so flags of 0x02 give true and 0x100 gives false.
    config.reserved = (record.flags & 0xFFu) != 0;
    config.codec = *codec;
    return config;
}

}  // namespace

extern "C" {

// Fills the record without checking anything; the checks happen at open. The codec_config pointer
// is stored as given, so the bytes behind it must stay alive and unchanged until open has read
// them.
TAVRINEL_API TavrinelVideoDecodeConfig tavrinel_auto_video_decode_config_new(
    std::uint32_t codec, std::uint32_t width, std::uint32_t height, TavrinelTimeBase time_base,
    const std::uint8_t* codec_config, std::size_t codec_config_len) noexcept {
    TavrinelVideoDecodeConfig config{};
    config.codec = codec;
    config.width = width;
    config.height = height;
    config.time_base = time_base;
    config.flags = 0;
    config.codec_config = codec_config;
    config.codec_config_len = codec_config_len;
    return config;
}

TAVRINEL_API std::int32_t tavrinel_decode_session_open(const TavrinelVideoDecodeConfig* config,
                                                       TavrinelDecodeSession** out_session) noexcept {
    // A NULL configuration still leaves the caller's handle NULL.
    clear_given_outs(out_session);
    return open<Family>(config, out_session, [&]() -> Result<std::unique_ptr<TavrinelDecodeSession>, std::int32_t> {
        // Has to come before config_from_c, which reads the codec configuration through this
        // pointer and length without a check of its own.
        if (bad_data(config->codec_config, config->codec_config_len)) return Err(Family::kInvalidArgument);
        const auto mapped = config_from_c(*config);
        if (!mapped.ok()) return Err(mapped.error());
        auto decoder = decoder::open_boxed_video_decoder(mapped.value());
        if (!decoder.ok()) return Err(decode_error_status(decoder.error()));
        return std::make_unique<TavrinelDecodeSession>(std::move(decoder).value());
    });
}

TAVRINEL_API std::int32_t tavrinel_decode_session_push_packet(TavrinelDecodeSession* session,
                                                              const TavrinelPacket* packet) noexcept {
    return call<Family>(session, {packet}, [&](TavrinelDecodeSession& h) -> std::int32_t {
        // A packet that cannot be converted is refused here and does not reach the decoder.
        const std::optional<MediaPacket> taken = packet_from_c(*packet);
        if (!taken) return Family::kInvalidArgument;
        return decode_error_status(h.object->push_packet(*taken));
    });
}

TAVRINEL_API std::int32_t tavrinel_decode_session_poll_frame(TavrinelDecodeSession* session,
                                                             TavrinelDecodedVideoFrame* out_frame,
                                                             std::uint8_t* has_frame) noexcept {
    return call<Family>(session, {out_frame, has_frame}, [&](TavrinelDecodeSession& h) -> std::int32_t {
        auto polled = h.object->poll_frame();
        if (!polled.ok()) return decode_error_status(polled.error());
        // Having no frame ready is a success, told apart from a delivered frame by has_frame;
        // out_frame is not written on this path.
        if (!polled.value().has_value()) {
            *has_frame = 0;
            return Family::kOk;
        }
        const std::int32_t status = decoded_video_frame_to_c(std::move(*polled.value()), *out_frame);
        // The flag is raised only after the conversion succeeds, so a 1 set here means out_frame
        // was filled.
        if (status == Family::kOk) *has_frame = 1;
        return status;
    });
}

TAVRINEL_API std::int32_t tavrinel_decode_session_flush(TavrinelDecodeSession* session) noexcept {
    return call<Family>(session, {}, [](TavrinelDecodeSession& h) { return decode_error_status(h.object->flush()); });
}

TAVRINEL_API void tavrinel_decode_session_close(TavrinelDecodeSession* session) noexcept { ffi::close(session); }

}
