#pragma once
// The stream descriptions an encoder answers while it holds no backend state: built once, on
// first use, and never changed.

#include "core/stream_info.hpp"
#include "encoder/video_encode_config.hpp"

namespace tavrinel::encoder {

// Video, H.264, stream 0, time base 1/30, size 0 x 0, empty configuration.
const StreamInfo& default_video_stream_info();
// Audio, AAC, stream 0, time base 1/48000, no rate or channels, empty configuration.
const StreamInfo& default_audio_stream_info();

// What a video backend describes at open: video, the configured codec, stream 0, the configured
// time base and size, and no codec configuration yet.
StreamInfo configured_video_stream_info(const VideoEncodeConfig& config);

}  // namespace tavrinel::encoder
