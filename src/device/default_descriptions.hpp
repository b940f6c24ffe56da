#pragma once
// The descriptions a capture session answers after close: made once per process, read-only; and
// the description of a session's raw video.

#include <cstdint>

#include "core/stream_info.hpp"

namespace tavrinel::device {

// Video, RawVideo, stream 0, time base 1/30, 0 x 0, no configuration.
const StreamInfo& default_video_description();
// Audio, RawAudio, stream 0, 0 Hz, 0 channels, time base 1/48000, no configuration.
const StreamInfo& default_audio_description();

// Video, RawVideo, stream 0, the caller's time base, the frames' size, no configuration.
StreamInfo raw_video_description(std::uint32_t width, std::uint32_t height, TimeBase time_base);

}  // namespace tavrinel::device
