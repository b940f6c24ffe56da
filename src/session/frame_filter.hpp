#pragma once
// A step an encode session runs each frame in memory through before encoding it (scaling,
// overlays, colour conversion): it takes the frame over and answers the frame to encode instead.

#include "core/result.hpp"
#include "core/video_frame.hpp"
#include "session/frame_filter_error.hpp"

namespace tavrinel::session {

class FrameFilter {
public:
    virtual ~FrameFilter() = default;

    // The frame's bytes may be shared with the caller: a filter that changes pixels writes a new
    // buffer rather than the one it was given.
    virtual Result<VideoFrame, FrameFilterError> apply(VideoFrame frame) = 0;
};

}  // namespace tavrinel::session
