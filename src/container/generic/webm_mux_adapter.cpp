/*
 * Registers streams with a WebM writer, then feeds it frames whose pts has been rescaled to
 * milliseconds. The writer sits in setup_ until begin() moves it to started_, so add_track works
 * only before that call and push_packet only after it. tracks_ keeps the accepted stream
 * descriptions, because push_packet needs the time base of the packet's stream.
 */
#include "container/generic/webm_mux_adapter.hpp"

#include <limits>
#include <string>
#include <utility>

#include "container/codec_map.hpp"
#include "core/wide.hpp"

namespace tavrinel::container::generic {

namespace {

constexpr std::int64_t kMillisPerSecond = 1000;

webm::WebMTrack webm_track(const StreamInfo& stream, std::string_view codec_id) {
    webm::WebMTrack track;
    track.track_number = stream.stream_id;
    track.codec_id = std::string(codec_id);
    if (!stream.codec_config.empty()) track.codec_private = stream.codec_config;
    if (stream.is_video()) {
        track.track_type = webm::kTrackTypeVideo;
        track.pixel_width = stream.width;
        track.pixel_height = stream.height;
    } else {
        track.track_type = webm::kTrackTypeAudio;
        track.sampling_frequency = static_cast<double>(stream.sample_rate);
        track.channels = stream.channels;
    }
    return track;
}

}  // namespace

std::optional<std::int64_t> to_milliseconds(std::int64_t t, TimeBase time_base) {
    if (time_base.den == 0) return std::nullopt;
    // |t * num| < 2^127: exact in 128 bits. Split it by den before scaling by 1000.
    const Int128 den = time_base.den;
    const Int128 product = Int128{t} * Int128{time_base.num};
    // Flooring keeps rest non-negative for negative times too: t = -1 at 1/3 gives whole -1 and
    // rest 2, which come to -1000 + 667 = -333 ms.
    const auto [whole, rest] = floor_divide(product, den);  // 0 <= rest < den
    constexpr Int128 kLimit = Int128{1} << 80;  // far beyond any result that fits
    // Checked before the multiplication by 1000, which could overflow 128 bits for a larger whole.
    if (whole > kLimit || whole < -kLimit) return std::nullopt;
    // Adding den before dividing by 2 * den rounds halves up: at 1/2000, t = 1 gives 4000 / 4000 =
    // 1, and t = -1 gives -1000 + 4000000 / 4000 = 0.
    const Int128 ms = whole * kMillisPerSecond + (rest * kMillisPerSecond * 2 + den) / (den * 2);
    if (ms < std::numeric_limits<std::int64_t>::min() ||
        ms > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(ms);
}

Status<WebMMuxAdapterError> WebMMuxAdapter::add_track(StreamInfo stream) {
    const auto codec_id = webm_codec_id(stream.codec);
    if (!codec_id) return Err(WebMMuxAdapterError::no_codec_id(stream.codec));
    if (!setup_) return Err(WebMMuxAdapterError::unregistered_stream(stream.stream_id));
    if (stream.time_base.num == 0 || stream.time_base.den == 0) {
        return Err(WebMMuxAdapterError::mux(webm::WebMMuxError::zero_time_base()));
    }
    const auto added = setup_->add_track(webm_track(stream, *codec_id));
    if (!added.ok()) return Err(WebMMuxAdapterError::mux(added.error()));
    // Stored only once the writer has accepted the track, so push_packet never finds a stream that
    // the writer refused.
    tracks_.push_back(std::move(stream));
    return {};
}

void WebMMuxAdapter::begin() {
    if (!setup_) return;
    started_ = std::move(setup_);
    // Moving from an optional leaves it engaged. Without the reset, add_track would still accept
    // streams, and a second begin() would replace the running writer with a moved-from one.
    setup_.reset();
    started_->begin();
}

Status<WebMMuxAdapterError> WebMMuxAdapter::push_packet(const MediaPacket& packet) {
    const StreamInfo* stream = nullptr;
    for (const StreamInfo& s : tracks_) {
        if (s.stream_id == packet.stream_id) stream = &s;
    }
    if (stream == nullptr || !started_) {
        return Err(WebMMuxAdapterError::unregistered_stream(packet.stream_id));
    }
    const auto timecode = to_milliseconds(packet.pts, stream->time_base);
    if (!timecode) return Err(WebMMuxAdapterError::mux(webm::WebMMuxError::timecode_out_of_range()));
    const auto pushed =
        started_->push_frame(packet.stream_id, *timecode, packet.keyframe, packet.payload.span());
    if (!pushed.ok()) return Err(WebMMuxAdapterError::mux(pushed.error()));
    return {};
}

std::size_t WebMMuxAdapter::poll_bytes(std::vector<std::uint8_t>& out) {
    return started_ ? started_->poll_bytes(out) : 0;
}

void WebMMuxAdapter::flush() {
    if (started_) started_->flush_cluster();
}

}  // namespace tavrinel::container::generic
