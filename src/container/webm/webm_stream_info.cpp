#include "container/webm/webm_stream_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "container/codec_map.hpp"

namespace tavrinel::container::webm {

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

}  // namespace

std::uint32_t webm_stream_id(std::uint64_t track_number) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(track_number, std::numeric_limits<std::uint32_t>::max()));
}

TimeBase webm_time_base(std::uint64_t timecode_scale) {
    return {std::max<std::uint64_t>(timecode_scale, 1), kNanosecondsPerSecond};
}

std::optional<StreamInfo> webm_stream_info(const WebMTrack& track, TimeBase time_base) {
    const std::optional<Codec> codec = codec_from_webm_codec_id(track.codec_id);
    if (!codec) return std::nullopt;
    StreamInfo info;
    info.codec = *codec;
    info.stream_id = webm_stream_id(track.track_number);
    info.time_base = time_base;
    if (track.track_type == kTrackTypeVideo) {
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

}  // namespace tavrinel::container::webm
