#pragma once
// How the WebM reader describes its tracks as streams: the stream id of a TrackNumber, the time
// base of the TimecodeScale, and the description of a track.

#include <cstdint>
#include <optional>

#include "container/webm/webm_track.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"

namespace tavrinel::container::webm {

// The stream id of a WebM track number: the number itself, or 4294967295 when it is larger.
std::uint32_t webm_stream_id(std::uint64_t track_number);

// The time base of WebM packet times: TimecodeScale nanoseconds (a scale of 0 counts as 1).
TimeBase webm_time_base(std::uint64_t timecode_scale);

// The description of a WebM track; none when its CodecID names no codec. The CodecPrivate is the
// codec configuration of video and audio tracks alike (audio decoders need it: AAC, Vorbis and
// Opus carry their setup there); empty when the track has none.
std::optional<StreamInfo> webm_stream_info(const WebMTrack& track, TimeBase time_base);

}  // namespace tavrinel::container::webm
