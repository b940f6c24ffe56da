#include "container/generic/container_demuxer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "container/codec_map.hpp"
#include "container/isobmff/reader/mp4_track.hpp"

namespace tavrinel::container::generic {

namespace {

constexpr std::uint32_t kNanosecondsPerSecond = 1'000'000'000;

// SamplingFrequency truncated toward zero into 0 to 4294967295; 0 when it is not finite.
std::uint32_t sample_rate_of(double sampling_frequency) {
    if (!std::isfinite(sampling_frequency) || !(sampling_frequency > 0.0)) return 0;
    if (sampling_frequency >= 4294967296.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(sampling_frequency);
}

std::uint16_t channels_of(std::uint32_t channels) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(channels, 0xFFFF));
}

// BlockDuration is an unsigned element; a value past the signed range is held at its top rather
// than wrapped to a negative duration.
std::int64_t duration_of(const std::optional<std::uint64_t>& duration) {
    if (!duration) return 0;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(*duration, kMax));
}

}  // namespace

std::uint32_t webm_stream_id(std::uint64_t track_number) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(track_number, std::numeric_limits<std::uint32_t>::max()));
}

TimeBase webm_time_base(std::uint64_t timecode_scale) {
    return {std::max<std::uint64_t>(timecode_scale, 1), kNanosecondsPerSecond};
}

std::optional<StreamInfo> webm_stream_info(const webm::WebMTrack& track, TimeBase time_base) {
    const std::optional<Codec> codec = codec_from_webm_codec_id(track.codec_id);
    if (!codec) return std::nullopt;
    StreamInfo info;
    info.codec = *codec;
    info.stream_id = webm_stream_id(track.track_number);
    info.time_base = time_base;
    if (track.track_type == webm::kTrackTypeVideo) {
        info.kind = StreamKind::Video;
        info.width = track.pixel_width;
        info.height = track.pixel_height;
    } else {
        info.kind = StreamKind::Audio;
        info.sample_rate = sample_rate_of(track.sampling_frequency);
        info.channels = channels_of(track.channels);
    }
    if (track.codec_private) info.codec_config = *track.codec_private;
    return info;
}

ContainerDemuxer::ContainerDemuxer(ContainerFormat format)
    : reader_(format == ContainerFormat::Mp4
                  ? decltype(reader_)(std::in_place_type<isobmff::IsoBmffDemuxer>)
                  : decltype(reader_)(std::in_place_type<webm::WebMDemuxer>)) {}

ContainerFormat ContainerDemuxer::format() const {
    return std::holds_alternative<isobmff::IsoBmffDemuxer>(reader_) ? ContainerFormat::Mp4
                                                                    : ContainerFormat::WebM;
}

void ContainerDemuxer::push_bytes(std::span<const std::uint8_t> data) {
    if (auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_)) {
        mp4->push_bytes(data);
        refresh_mp4_streams(*mp4);
        return;
    }
    auto& webm = std::get<webm::WebMDemuxer>(reader_);
    webm.push_bytes(data);
    rebuild_webm_streams(webm);
}

std::optional<MediaPacket> ContainerDemuxer::poll_packet() {
    if (auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_)) return mp4->pop_sample();
    return poll_webm(std::get<webm::WebMDemuxer>(reader_));
}

bool ContainerDemuxer::set_decryption_key(std::span<const std::uint8_t, 16> key) {
    auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_);
    if (mp4 == nullptr) return false;
    mp4->set_decryption_key(key);
    return true;
}

bool ContainerDemuxer::clear_decryption_key() {
    auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_);
    if (mp4 == nullptr) return false;
    mp4->clear_decryption_key();
    return true;
}

// A push of sample data leaves the track count alone and so costs no stream work.
void ContainerDemuxer::refresh_mp4_streams(const isobmff::IsoBmffDemuxer& reader) {
    const auto tracks = reader.tracks();
    if (tracks.size() == streams_.size()) return;
    std::vector<StreamInfo> rebuilt;
    rebuilt.reserve(tracks.size());
    for (const isobmff::Mp4Track& track : tracks) rebuilt.push_back(isobmff::stream_info_of(track));
    streams_ = std::move(rebuilt);
}

// The TimecodeScale can arrive after tracks are known, so every description follows the
// reader's current one.
void ContainerDemuxer::rebuild_webm_streams(const webm::WebMDemuxer& reader) {
    const TimeBase time_base = webm_time_base(reader.timecode_scale());
    std::vector<StreamInfo> rebuilt;
    rebuilt.reserve(reader.tracks().size());
    for (const webm::WebMTrack& track : reader.tracks()) {
        if (auto info = webm_stream_info(track, time_base)) rebuilt.push_back(std::move(*info));
    }
    streams_ = std::move(rebuilt);
}

std::optional<MediaPacket> ContainerDemuxer::poll_webm(webm::WebMDemuxer& reader) {
    while (std::optional<webm::WebMPacket> frame = reader.pop_packet()) {
        const std::uint32_t stream_id = webm_stream_id(frame->track_number);
        if (!described(stream_id)) continue;
        MediaPacket packet;
        packet.payload = std::move(frame->payload);
        packet.pts = frame->timecode;
        packet.dts = frame->timecode;
        packet.duration = duration_of(frame->duration);
        packet.stream_id = stream_id;
        packet.keyframe = frame->keyframe;
        return packet;
    }
    return std::nullopt;
}

bool ContainerDemuxer::described(std::uint32_t stream_id) const {
    return std::any_of(streams_.begin(), streams_.end(),
                       [&](const StreamInfo& info) { return info.stream_id == stream_id; });
}

}  // namespace tavrinel::container::generic
