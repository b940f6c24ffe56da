#pragma once
// The interface of camera, screen and window sessions, held behind the capture handle.

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/video_frame.hpp"
#include "device/capture_error.hpp"
#include "platform/clock.hpp"

namespace tavrinel::device {

class VideoCaptureSource {
public:
    virtual ~VideoCaptureSource() = default;

    // The session's description; after close, the shared default video description.
    virtual const StreamInfo& geometry() const = 0;
    // The next frame, nothing yet, or an error; never blocks.
    virtual Result<std::optional<VideoFrame>, CaptureError> poll_frame() = 0;
    // Gives back the frame handed out last.
    virtual Status<CaptureError> release_frame() = 0;
    virtual Status<CaptureError> close() = 0;

    // Polls until a frame or an error comes, or the timeout passes (TimedOut). Between polls it
    // sleeps 4 ms, or what remains when less; a zero timeout polls exactly once. A timeout the
    // clock cannot hold is a fault.
    Result<VideoFrame, CaptureError> poll_frame_blocking(
        std::uint64_t timeout_seconds, std::uint32_t timeout_nanoseconds,
        platform::Clock& clock = platform::system_clock());

    // The step between polls.
    static constexpr std::chrono::nanoseconds kPollStep{4'000'000};
};

}  // namespace tavrinel::device
