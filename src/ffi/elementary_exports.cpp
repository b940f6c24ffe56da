// The FLV, ADTS, MP3, Ogg and WAV exports. The four push readers share one body per operation
// (push, poll, stream count, stream at); the ADTS and Ogg writers share their flush and close.

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "container/wav/wav_parse.hpp"
#include "core/codec.hpp"
#include "ffi/elementary_handles.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "ffi/reader_exports.hpp"
#include "ffi/records.hpp"
#include "ffi/container_status.hpp"
#include "tavrinel/tavrinel.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
namespace adts = tavrinel::container::adts;
namespace flv = tavrinel::container::flv;
namespace mpeg_audio = tavrinel::container::mpeg_audio;
namespace ogg = tavrinel::container::ogg;
namespace wav = tavrinel::container::wav;

namespace {

using Family = ContainerFamily;

// Writers.

// Runs a write into a fresh buffer and hands what it wrote out when it succeeds; after a refusal
// the out pointers are left as they were and what was written is discarded.
template <class Write>
std::int32_t hand_out_written(std::uint8_t** out_data, std::size_t* out_len, Write&& write) {
    std::vector<std::uint8_t> written;
    const std::int32_t status = write(written);
    if (status == Family::kOk) hand_out_stream(written, out_data, out_len);
    return status;
}

// The ADTS and Ogg writers put every frame or page into their output as it is pushed, so a
// flush has nothing to do beyond the frame's checks.
template <class H>
std::int32_t flush_without_work(H* handle) noexcept {
    return call<Family>(handle, {}, [](H&) { return Family::kOk; });
}

// What an FLV track record holds: the codec and the configuration; None when the codec value
// names no codec or the configuration is NULL with a length (invalid argument).
template <class Record>
std::optional<StreamInfo> flv_track_from_c(const Record& record, StreamKind kind) {
    if (bad_data(record.codec_config, record.codec_config_len)) return std::nullopt;
    const auto codec = codec_from_u32(record.codec);
    if (!codec) return std::nullopt;
    StreamInfo info;
    info.kind = kind;
    info.codec = *codec;
    if (record.codec_config != nullptr) {
        info.codec_config = Bytes::copy_of({record.codec_config, record.codec_config_len});
    }
    return info;
}

template <class Record>
std::int32_t add_flv_track(TavrinelFlvMuxer* muxer, const Record* config,
                           StreamKind kind) noexcept {
    return call<Family>(muxer, {config}, [&](TavrinelFlvMuxer& h) -> std::int32_t {
        const std::optional<StreamInfo> info = flv_track_from_c(*config, kind);
        if (!info) return Family::kInvalidArgument;
        const auto added = h.state.add_track(*info);
        return added.ok() ? Family::kOk : flv_mux_adapter_error_status(added.error());
    });
}

// The stream and packet records of a parsed WAV file, both converted before either is written.
void wav_result_to_c(const wav::WavParseResult& parsed, TavrinelStreamInfo& stream,
                     TavrinelPacket& packet) {
    TavrinelStreamInfo stream_record{};
    stream_info_to_c(parsed.stream_info(), stream_record);
    TavrinelPacket packet_record{};
    try {
        packet_to_c(parsed.packet(), packet_record);
    } catch (...) {
        release_record_data(stream_record.codec_config, stream_record.codec_config_len);
        throw;
    }
    stream = stream_record;
    packet = packet_record;
}

}  // namespace

extern "C" {

// FLV.

TAVRINEL_API TavrinelFlvDemuxer* tavrinel_flv_demuxer_create(void) noexcept {
    return create<TavrinelFlvDemuxer>([] { return std::make_unique<TavrinelFlvDemuxer>(); });
}

TAVRINEL_API std::int32_t tavrinel_flv_demuxer_push_bytes(TavrinelFlvDemuxer* demuxer,
                                                          const std::uint8_t* data,
                                                          std::size_t len) noexcept {
    return push_reader_bytes(demuxer, data, len);
}

TAVRINEL_API std::int32_t tavrinel_flv_demuxer_poll_packet(TavrinelFlvDemuxer* demuxer,
                                                           TavrinelPacket* out,
                                                           std::uint8_t* has_item) noexcept {
    return poll_reader_packet(demuxer, out, has_item);
}

TAVRINEL_API std::size_t tavrinel_flv_demuxer_stream_count(TavrinelFlvDemuxer* demuxer) noexcept {
    return reader_stream_count(demuxer);
}

TAVRINEL_API std::int32_t tavrinel_flv_demuxer_stream_at(TavrinelFlvDemuxer* demuxer,
                                                         std::size_t index,
                                                         TavrinelStreamInfo* out) noexcept {
    return reader_stream_at(demuxer, index, out);
}

TAVRINEL_API void tavrinel_flv_demuxer_close(TavrinelFlvDemuxer* demuxer) noexcept {
    close(demuxer);
}

TAVRINEL_API TavrinelFlvMuxer* tavrinel_flv_muxer_create(void) noexcept {
    return create<TavrinelFlvMuxer>([] { return std::make_unique<TavrinelFlvMuxer>(); });
}

TAVRINEL_API std::int32_t tavrinel_flv_muxer_add_audio_track(
    TavrinelFlvMuxer* muxer, const TavrinelAudioTrackConfig* config) noexcept {
    return add_flv_track(muxer, config, StreamKind::Audio);
}

TAVRINEL_API std::int32_t tavrinel_flv_muxer_add_video_track(
    TavrinelFlvMuxer* muxer, const TavrinelVideoTrackConfig* config) noexcept {
    return add_flv_track(muxer, config, StreamKind::Video);
}

// has_audio and has_video: any non-zero byte is taken as set.
TAVRINEL_API std::int32_t tavrinel_flv_muxer_write_header(TavrinelFlvMuxer* muxer,
                                                          std::uint8_t has_audio,
                                                          std::uint8_t has_video,
                                                          std::uint8_t** out_data,
                                                          std::size_t* out_len) noexcept {
    return call<Family>(muxer, {out_data, out_len}, [&](TavrinelFlvMuxer& h) {
        return hand_out_written(out_data, out_len, [&](std::vector<std::uint8_t>& written) {
            h.state.write_header(has_audio != 0, has_video != 0, written);
            return Family::kOk;
        });
    });
}

// The tags of a failed push (a sequence header the writer counts as sent) are discarded.
TAVRINEL_API std::int32_t tavrinel_flv_muxer_push_packet(TavrinelFlvMuxer* muxer,
                                                         const TavrinelPacket* packet,
                                                         std::uint8_t** out_data,
                                                         std::size_t* out_len) noexcept {
    return call<Family>(muxer, {packet, out_data, out_len},
                        [&](TavrinelFlvMuxer& h) -> std::int32_t {
                            const std::optional<MediaPacket> media = packet_from_c(*packet);
                            if (!media) return Family::kInvalidArgument;
                            return hand_out_written(
                                out_data, out_len,
                                [&](std::vector<std::uint8_t>& written) -> std::int32_t {
                                    const auto pushed = h.state.push_packet(*media, written);
                                    return pushed.ok()
                                               ? Family::kOk
                                               : flv_mux_adapter_error_status(pushed.error());
                                });
                        });
}

TAVRINEL_API void tavrinel_flv_muxer_close(TavrinelFlvMuxer* muxer) noexcept { close(muxer); }

// ADTS and MP3 readers.

TAVRINEL_API TavrinelAdtsDemuxer* tavrinel_adts_demuxer_create(void) noexcept {
    return create<TavrinelAdtsDemuxer>([] { return std::make_unique<TavrinelAdtsDemuxer>(); });
}

TAVRINEL_API TavrinelMp3Demuxer* tavrinel_mp3_demuxer_create(void) noexcept {
    return create<TavrinelMp3Demuxer>([] { return std::make_unique<TavrinelMp3Demuxer>(); });
}

TAVRINEL_API std::int32_t tavrinel_adts_demuxer_push_bytes(TavrinelAdtsDemuxer* demuxer,
                                                           const std::uint8_t* data,
                                                           std::size_t len) noexcept {
    return push_reader_bytes(demuxer, data, len);
}

TAVRINEL_API std::int32_t tavrinel_mp3_demuxer_push_bytes(TavrinelMp3Demuxer* demuxer,
                                                          const std::uint8_t* data,
                                                          std::size_t len) noexcept {
    return push_reader_bytes(demuxer, data, len);
}

TAVRINEL_API std::int32_t tavrinel_adts_demuxer_poll_packet(TavrinelAdtsDemuxer* demuxer,
                                                            TavrinelPacket* out,
                                                            std::uint8_t* has_item) noexcept {
    return poll_reader_packet(demuxer, out, has_item);
}

TAVRINEL_API std::int32_t tavrinel_mp3_demuxer_poll_packet(TavrinelMp3Demuxer* demuxer,
                                                           TavrinelPacket* out,
                                                           std::uint8_t* has_item) noexcept {
    return poll_reader_packet(demuxer, out, has_item);
}

TAVRINEL_API std::size_t tavrinel_adts_demuxer_stream_count(TavrinelAdtsDemuxer* demuxer) noexcept {
    return reader_stream_count(demuxer);
}

TAVRINEL_API std::size_t tavrinel_mp3_demuxer_stream_count(TavrinelMp3Demuxer* demuxer) noexcept {
    return reader_stream_count(demuxer);
}

TAVRINEL_API std::int32_t tavrinel_adts_demuxer_stream_at(TavrinelAdtsDemuxer* demuxer,
                                                          std::size_t index,
                                                          TavrinelStreamInfo* out) noexcept {
    return reader_stream_at(demuxer, index, out);
}

TAVRINEL_API std::int32_t tavrinel_mp3_demuxer_stream_at(TavrinelMp3Demuxer* demuxer,
                                                         std::size_t index,
                                                         TavrinelStreamInfo* out) noexcept {
    return reader_stream_at(demuxer, index, out);
}

TAVRINEL_API void tavrinel_adts_demuxer_close(TavrinelAdtsDemuxer* demuxer) noexcept {
    close(demuxer);
}

TAVRINEL_API void tavrinel_mp3_demuxer_close(TavrinelMp3Demuxer* demuxer) noexcept {
    close(demuxer);
}

// ADTS writer.

TAVRINEL_API TavrinelAdtsMuxer* tavrinel_adts_muxer_create(std::uint32_t sample_rate,
                                                           std::uint8_t channels) noexcept {
    return create<TavrinelAdtsMuxer>([&]() -> std::unique_ptr<TavrinelAdtsMuxer> {
        auto muxer = adts::AdtsMuxer::create(sample_rate, channels);
        if (!muxer.ok()) return nullptr;
        return std::make_unique<TavrinelAdtsMuxer>(std::move(muxer).value());
    });
}

TAVRINEL_API std::int32_t tavrinel_adts_muxer_push_packet(TavrinelAdtsMuxer* muxer,
                                                          const TavrinelPacket* packet) noexcept {
    return call<Family>(muxer, {packet}, [&](TavrinelAdtsMuxer& h) -> std::int32_t {
        if (bad_data(packet->data, packet->len)) return Family::kInvalidArgument;
        const auto pushed =
            h.state.muxer.push_packet(bytes_of(packet->data, packet->len), h.state.pending);
        return pushed.ok() ? Family::kOk : adts_error_status(pushed.error());
    });
}

TAVRINEL_API std::int32_t tavrinel_adts_muxer_poll_bytes(TavrinelAdtsMuxer* muxer,
                                                         std::uint8_t** out_data,
                                                         std::size_t* out_len) noexcept {
    return call<Family>(muxer, {out_data, out_len}, [&](TavrinelAdtsMuxer& h) {
        hand_out_stream(h.state.pending, out_data, out_len);
        h.state.pending.clear();
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_adts_muxer_flush(TavrinelAdtsMuxer* muxer) noexcept {
    return flush_without_work(muxer);
}

TAVRINEL_API void tavrinel_adts_muxer_close(TavrinelAdtsMuxer* muxer) noexcept { close(muxer); }

// MP3 writer.

TAVRINEL_API TavrinelMp3Muxer* tavrinel_mp3_muxer_create(const TavrinelMp3Format* format) noexcept {
    return create<TavrinelMp3Muxer>([&]() -> std::unique_ptr<TavrinelMp3Muxer> {
        if (format == nullptr) return nullptr;
        // The writer refuses a version without a column in its tables and a channel mode past
        // the header's two bits, as it refuses a bitrate or rate outside them.
        auto muxer = mpeg_audio::Mp3Muxer::create(format->version, format->bitrate_kbps,
                                                  format->sample_rate, format->channel_mode);
        if (!muxer.ok()) return nullptr;
        return std::make_unique<TavrinelMp3Muxer>(std::move(muxer).value());
    });
}

// padding: any non-zero byte is taken as set.
TAVRINEL_API std::int32_t tavrinel_mp3_muxer_write_frame(TavrinelMp3Muxer* muxer,
                                                         const std::uint8_t* body, std::size_t len,
                                                         std::uint8_t padding,
                                                         std::uint8_t** out_data,
                                                         std::size_t* out_len) noexcept {
    return call<Family>(muxer, {out_data, out_len}, [&](TavrinelMp3Muxer& h) -> std::int32_t {
        if (bad_data(body, len)) return Family::kInvalidArgument;
        return hand_out_written(
            out_data, out_len, [&](std::vector<std::uint8_t>& written) -> std::int32_t {
                const auto outcome =
                    h.state.write_frame(bytes_of(body, len), padding != 0, written);
                return outcome.ok() ? Family::kOk : mpeg_audio_error_status(outcome.error());
            });
    });
}

TAVRINEL_API void tavrinel_mp3_muxer_close(TavrinelMp3Muxer* muxer) noexcept { close(muxer); }

// Ogg.

TAVRINEL_API TavrinelOggDemuxer* tavrinel_ogg_demuxer_create(void) noexcept {
    return create<TavrinelOggDemuxer>([] { return std::make_unique<TavrinelOggDemuxer>(); });
}

TAVRINEL_API std::int32_t tavrinel_ogg_demuxer_push_bytes(TavrinelOggDemuxer* demuxer,
                                                          const std::uint8_t* data,
                                                          std::size_t len) noexcept {
    return push_reader_bytes(demuxer, data, len);
}

TAVRINEL_API std::int32_t tavrinel_ogg_demuxer_poll_packet(TavrinelOggDemuxer* demuxer,
                                                           TavrinelPacket* out,
                                                           std::uint8_t* has_item) noexcept {
    return poll_reader_packet(demuxer, out, has_item);
}

TAVRINEL_API std::size_t tavrinel_ogg_demuxer_stream_count(TavrinelOggDemuxer* demuxer) noexcept {
    return reader_stream_count(demuxer);
}

TAVRINEL_API std::int32_t tavrinel_ogg_demuxer_stream_at(TavrinelOggDemuxer* demuxer,
                                                         std::size_t index,
                                                         TavrinelStreamInfo* out) noexcept {
    return reader_stream_at(demuxer, index, out);
}

TAVRINEL_API void tavrinel_ogg_demuxer_close(TavrinelOggDemuxer* demuxer) noexcept {
    close(demuxer);
}

TAVRINEL_API TavrinelOggMuxer* tavrinel_ogg_muxer_create(std::uint32_t serial) noexcept {
    return create<TavrinelOggMuxer>([&] { return std::make_unique<TavrinelOggMuxer>(serial); });
}

TAVRINEL_API std::int32_t tavrinel_ogg_muxer_push_packet(TavrinelOggMuxer* muxer,
                                                         const TavrinelPacket* packet) noexcept {
    return call<Family>(muxer, {packet}, [&](TavrinelOggMuxer& h) -> std::int32_t {
        const std::optional<MediaPacket> media = packet_from_c(*packet);
        if (!media) return Family::kInvalidArgument;
        const auto written = h.state.write_packet(*media);
        return written.ok() ? Family::kOk : ogg_error_status(written.error());
    });
}

TAVRINEL_API std::int32_t tavrinel_ogg_muxer_poll_bytes(TavrinelOggMuxer* muxer,
                                                        std::uint8_t** out_data,
                                                        std::size_t* out_len) noexcept {
    return call<Family>(muxer, {out_data, out_len}, [&](TavrinelOggMuxer& h) {
        const std::vector<std::uint8_t> pages = h.state.take_bytes();
        hand_out_stream(pages, out_data, out_len);
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_ogg_muxer_flush(TavrinelOggMuxer* muxer) noexcept {
    return flush_without_work(muxer);
}

TAVRINEL_API void tavrinel_ogg_muxer_close(TavrinelOggMuxer* muxer) noexcept { close(muxer); }

// WAV.

TAVRINEL_API TavrinelWavMuxer* tavrinel_wav_muxer_create(std::uint32_t sample_rate,
                                                         std::uint16_t channels,
                                                         std::uint16_t bits_per_sample) noexcept {
    return create<TavrinelWavMuxer>([&] {
        return std::make_unique<TavrinelWavMuxer>(
            wav::WavFormat{sample_rate, channels, bits_per_sample, false});
    });
}

// The format tag is defined for integer PCM (0) and IEEE float (1) only.
TAVRINEL_API TavrinelWavMuxer* tavrinel_wav_muxer_create_with_format(
    const TavrinelWavFormat* format) noexcept {
    return create<TavrinelWavMuxer>([&]() -> std::unique_ptr<TavrinelWavMuxer> {
        if (format == nullptr || format->format > 1) return nullptr;
        return std::make_unique<TavrinelWavMuxer>(wav::WavFormat{
            format->sample_rate, format->channels, format->bits_per_sample, format->format == 1});
    });
}

TAVRINEL_API std::int32_t tavrinel_wav_muxer_push_packet(TavrinelWavMuxer* muxer,
                                                         const TavrinelPacket* packet) noexcept {
    return call<Family>(muxer, {packet}, [&](TavrinelWavMuxer& h) -> std::int32_t {
        if (bad_data(packet->data, packet->len)) return Family::kInvalidArgument;
        if (h.state.spent()) return Family::kWrongState;
        const auto pushed = h.state.push_packet(bytes_of(packet->data, packet->len));
        return pushed.ok() ? Family::kOk : wav_error_status(pushed.error());
    });
}

TAVRINEL_API std::int32_t tavrinel_wav_muxer_finish(TavrinelWavMuxer* muxer,
                                                    std::uint8_t** out_data,
                                                    std::size_t* out_len) noexcept {
    return call<Family>(muxer, {out_data, out_len}, [&](TavrinelWavMuxer& h) -> std::int32_t {
        if (h.state.spent()) return Family::kWrongState;
        const Bytes file = h.state.finish();
        hand_out_stream(file.span(), out_data, out_len);
        return Family::kOk;
    });
}

TAVRINEL_API void tavrinel_wav_muxer_close(TavrinelWavMuxer* muxer) noexcept { close(muxer); }

TAVRINEL_API std::int32_t tavrinel_wav_parse(const std::uint8_t* data, std::size_t len,
                                             TavrinelStreamInfo* out_stream,
                                             TavrinelPacket* out_packet) noexcept {
    if (any_null({out_stream, out_packet}) || bad_data(data, len)) return Family::kInvalidArgument;
    return guarded<Family>([&]() -> std::int32_t {
        const auto parsed = wav::parse_wav(bytes_of(data, len));
        if (!parsed.ok()) return wav_error_status(parsed.error());
        wav_result_to_c(parsed.value(), *out_stream, *out_packet);
        return Family::kOk;
    });
}
}
