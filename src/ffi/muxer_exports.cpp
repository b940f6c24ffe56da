// The generic muxer exports: fragmented MP4 or WebM behind one handle. Track registration,
// begin, packet push, byte and placement polls, flush and close; placements are freed with the
// other free functions.

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "ffi/muxer_handle.hpp"
#include "ffi/records.hpp"
#include "ffi/container_status.hpp"
#include "tavrinel/tavrinel.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
namespace generic = tavrinel::container::generic;

namespace {

using Family = ContainerFamily;

constexpr std::uint32_t kFormatWebM = TAVRINEL_MUXER_FORMAT_WEBM;

std::unique_ptr<TavrinelMuxer> make_mp4(generic::Mp4MuxAdapter adapter) {
    return std::make_unique<TavrinelMuxer>(GenericMuxer{std::move(adapter)});
}

// What a track record shares: None when it is refused with invalid argument (NULL configuration
// with a length, a codec value outside the enumeration, a time base that names no unit).
template <class Record>
std::optional<StreamInfo> stream_from_c(const Record& record) {
    if (bad_data(record.codec_config, record.codec_config_len)) return std::nullopt;
    const auto codec = codec_from_u32(record.codec);
    if (!codec) return std::nullopt;
    const TimeBase time_base = time_base_from_c(record.timebase);
    if (!time_base.valid()) return std::nullopt;
    StreamInfo info;
    info.codec = *codec;
    info.stream_id = record.stream_id;
    info.time_base = time_base;
    if (record.codec_config != nullptr) {
        info.codec_config = Bytes::copy_of({record.codec_config, record.codec_config_len});
    }
    return info;
}

std::int32_t add_track(GenericMuxer& muxer, StreamInfo info) {
    if (muxer.begun()) return Family::kWrongState;
    if (auto* mp4 = std::get_if<generic::Mp4MuxAdapter>(&muxer.adapter)) {
        const auto added = mp4->add_track(std::move(info));
        return added.ok() ? Family::kOk : mp4_mux_adapter_error_status(added.error());
    }
    auto& webm = std::get<generic::WebMMuxAdapter>(muxer.adapter);
    const auto added = webm.add_track(std::move(info));
    return added.ok() ? Family::kOk : webm_mux_adapter_error_status(added.error());
}

}  // namespace

extern "C" {

TAVRINEL_API TavrinelMuxer* tavrinel_muxer_create(void) noexcept {
    return create<TavrinelMuxer>([] { return make_mp4(generic::Mp4MuxAdapter()); });
}

TAVRINEL_API TavrinelMuxer* tavrinel_muxer_create_for_format(std::uint32_t format) noexcept {
    return create<TavrinelMuxer>([&]() -> std::unique_ptr<TavrinelMuxer> {
        if (format == kFormatWebM) {
            return std::make_unique<TavrinelMuxer>(GenericMuxer{generic::WebMMuxAdapter()});
        }
        return make_mp4(generic::Mp4MuxAdapter());
    });
}

TAVRINEL_API TavrinelMuxer* tavrinel_muxer_create_with_fragment_batch(std::size_t batch) noexcept {
    return create<TavrinelMuxer>(
        [&] { return make_mp4(generic::Mp4MuxAdapter::with_fragment_batch(batch)); });
}

TAVRINEL_API TavrinelMuxer* tavrinel_muxer_create_with_placements(void) noexcept {
    return create<TavrinelMuxer>([] {
        generic::Mp4MuxAdapter adapter;
        adapter.enable_placements();
        return make_mp4(std::move(adapter));
    });
}

TAVRINEL_API std::int32_t tavrinel_muxer_add_audio_track(
    TavrinelMuxer* muxer, const TavrinelAudioTrackConfig* config) noexcept {
    return call<Family>(muxer, {config}, [&](TavrinelMuxer& h) -> std::int32_t {
        auto info = stream_from_c(*config);
        if (!info) return Family::kInvalidArgument;
        info->kind = StreamKind::Audio;
        info->sample_rate = config->sample_rate;
        info->channels = config->channels;
        return add_track(h.state, std::move(*info));
    });
}

TAVRINEL_API std::int32_t tavrinel_muxer_add_video_track(
    TavrinelMuxer* muxer, const TavrinelVideoTrackConfig* config) noexcept {
    return call<Family>(muxer, {config}, [&](TavrinelMuxer& h) -> std::int32_t {
        auto info = stream_from_c(*config);
        if (!info) return Family::kInvalidArgument;
        info->kind = StreamKind::Video;
        info->width = config->width;
        info->height = config->height;
        return add_track(h.state, std::move(*info));
    });
}

TAVRINEL_API std::int32_t tavrinel_muxer_begin(TavrinelMuxer* muxer) noexcept {
    return call<Family>(muxer, {}, [](TavrinelMuxer& h) -> std::int32_t {
        if (h.state.begun()) return Family::kWrongState;
        std::visit([](auto& adapter) { adapter.begin(); }, h.state.adapter);
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_muxer_push_packet(TavrinelMuxer* muxer,
                                                     const TavrinelPacket* packet) noexcept {
    return call<Family>(muxer, {packet}, [&](TavrinelMuxer& h) -> std::int32_t {
        if (bad_data(packet->data, packet->len)) return Family::kInvalidArgument;
        if (!h.state.begun()) return Family::kWrongState;
        const std::optional<MediaPacket> media = packet_from_c(*packet);
        if (!media) return Family::kInvalidArgument;
        if (auto* mp4 = std::get_if<generic::Mp4MuxAdapter>(&h.state.adapter)) {
            const auto pushed = mp4->push_packet(*media);
            return pushed.ok() ? Family::kOk : mp4_mux_adapter_error_status(pushed.error());
        }
        const auto pushed = std::get<generic::WebMMuxAdapter>(h.state.adapter).push_packet(*media);
        return pushed.ok() ? Family::kOk : webm_mux_adapter_error_status(pushed.error());
    });
}

TAVRINEL_API std::int32_t tavrinel_muxer_poll_bytes(TavrinelMuxer* muxer, std::uint8_t** out_data,
                                                    std::size_t* out_len) noexcept {
    return call<Family>(muxer, {out_data, out_len}, [&](TavrinelMuxer& h) -> std::int32_t {
        if (!h.state.begun()) return Family::kWrongState;
        std::vector<std::uint8_t> pending;
        std::visit([&](auto& adapter) { adapter.poll_bytes(pending); }, h.state.adapter);
        hand_out_stream(pending, out_data, out_len);
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_muxer_poll_placements(TavrinelMuxer* muxer,
                                                         TavrinelPlacement** out,
                                                         std::size_t* out_count) noexcept {
    if (muxer == nullptr || out == nullptr || out_count == nullptr) return Family::kInvalidArgument;
    *out = nullptr;
    *out_count = 0;
    return call<Family>(muxer, {}, [&](TavrinelMuxer& h) -> std::int32_t {
        auto* mp4 = std::get_if<generic::Mp4MuxAdapter>(&h.state.adapter);
        if (mp4 == nullptr || !mp4->begun()) return Family::kWrongState;
        std::vector<container::isobmff::SamplePlacement> placements;
        mp4->poll_placements(placements);
        hand_out_array(placements, out, out_count,
                       [](const container::isobmff::SamplePlacement& p, TavrinelPlacement& r) {
                           r.stream_id = p.stream_id;
                           r.dts = p.dts;
                           r.offset = p.offset;
                           r.size = p.size;
                       });
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_muxer_flush(TavrinelMuxer* muxer) noexcept {
    return call<Family>(muxer, {}, [](TavrinelMuxer& h) -> std::int32_t {
        if (!h.state.begun()) return Family::kWrongState;
        std::visit([](auto& adapter) { adapter.flush(); }, h.state.adapter);
        return Family::kOk;
    });
}

TAVRINEL_API void tavrinel_muxer_close(TavrinelMuxer* muxer) noexcept { close(muxer); }
}
