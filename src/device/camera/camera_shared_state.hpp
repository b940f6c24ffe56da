#pragma once
// What a camera session shares with its worker: the frame queue, the end of the reader, and the
// media source close shuts down to end a pending read. The stop flag is the worker's own.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "core/video_frame.hpp"
#include "device/capture_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/source_reader.hpp"

namespace tavrinel::device::camera {

class CameraSharedState {
public:
    // The newest frames kept; a full queue drops its oldest.
    static constexpr std::size_t kQueueLength = 4;

    void push(VideoFrame frame);
    std::optional<VideoFrame> pop();

    // The worker's reader has ended (a failed read or the end of the stream), with what polls
    // answer once the queue is empty.
    void mark_ended(const CaptureError& error);
    std::optional<CaptureError> ended() const;

    // The worker publishes its media source while it reads and withdraws it before shutting it
    // down itself; shutdown_source ends a pending read from another thread.
    void publish_source(platform::ComPtr<IMFMediaSource> source);
    platform::ComPtr<IMFMediaSource> withdraw_source();
    void shutdown_source();

private:
    mutable std::mutex frames_mutex_;
    std::deque<VideoFrame> frames_;
    std::optional<CaptureError> ended_;  // under frames_mutex_
    std::mutex source_mutex_;
    platform::ComPtr<IMFMediaSource> source_;
};

}  // namespace tavrinel::device::camera
