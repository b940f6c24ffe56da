#pragma once
// The descriptions a capture session answers after close: made once per process, read-only.

#include "core/stream_info.hpp"

namespace tavrinel::device {

// Video, RawVideo, stream 0, time base 1/30, 0 x 0, no configuration.
const StreamInfo& default_video_description();
// Audio, RawAudio, stream 0, 0 Hz, 0 channels, time base 1/48000, no configuration.
const StreamInfo& default_audio_description();

}  // namespace tavrinel::device
