#pragma once
// A camera session: the pictures of one video capture device as NV12 or BGRA frames in memory,
// captured by a worker of its own into a queue of the newest four.

#include <memory>
#include <optional>

#include "device/camera/camera_capture_request.hpp"
#include "device/camera/camera_shared_state.hpp"
#include "device/video_capture_source.hpp"
#include "platform/worker.hpp"

namespace tavrinel::device::camera {

class CameraCapture final : public VideoCaptureSource {
public:
    // Starts the worker "tavrinel-camera" and waits for its start result.
    static Result<std::unique_ptr<CameraCapture>, CaptureError> open(const CameraCaptureRequest& request);

    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;
    ~CameraCapture() override;

    const StreamInfo& geometry() const override;
    // The oldest queued frame; nothing while the queue is empty and the camera still delivers;
    // once the reader has ended and the queue is drained, AccessDenied for a camera that another
    // application holds, DeviceLost otherwise.
    Result<std::optional<VideoFrame>, CaptureError> poll_frame() override;
    Status<CaptureError> release_frame() override;
    // Stops the worker: sets stop, shuts the media source down (which ends a pending read) and
    // joins the thread.
    Status<CaptureError> close() override;

private:
    CameraCapture(StreamInfo description, std::shared_ptr<CameraSharedState> shared,
                  std::unique_ptr<platform::Worker> worker);

    std::optional<StreamInfo> description_;
    std::shared_ptr<CameraSharedState> shared_;
    std::unique_ptr<platform::Worker> worker_;
};

// Opens the camera a C configuration names: index 0 the default camera, k > 0 the listed camera
// at enumeration position k.
Result<std::unique_ptr<VideoCaptureSource>, CaptureError> camera_open_from_config(std::uint32_t camera_index,
                                                                                 TimeBase time_base);

}  // namespace tavrinel::device::camera
