#pragma once
// A screen capture session: one display output of the adapter that owns the caller's Direct3D 11
// device, handed out as BGRA textures on that device. Normally it subscribes to the output's
// shared worker and takes the worker's latest frame when it is new to it; in the exclusive mode,
// which no export selects, it duplicates the output itself.

#include <cstdint>
#include <memory>
#include <variant>

#include "device/desktop_capture_request.hpp"
#include "device/dxgi/dxgi_shared_worker.hpp"
#include "device/video_capture_source.hpp"

namespace tavrinel::device::dxgi {

class DxgiCapture final : public VideoCaptureSource {
public:
    // The request must name a display output without region, cursor or the further option
    // (UnsupportedConfiguration) on a Direct3D 11 device (InvalidInput).
    static Result<std::unique_ptr<DxgiCapture>, CaptureError> open(const DesktopCaptureRequest& request,
                                                                   const WorkerEnvironment& environment = {});

    DxgiCapture(const DxgiCapture&) = delete;
    DxgiCapture& operator=(const DxgiCapture&) = delete;
    // Dropping the session closes it, so its subscriber entry and held frame are released.
    ~DxgiCapture() override;

    const StreamInfo& geometry() const override;
    // The latest frame when it is newer than the one taken last; nothing otherwise. A frame still
    // held answers BackendFailure; an output lost for good answers DeviceLost.
    Result<std::optional<VideoFrame>, CaptureError> poll_frame() override;
    Status<CaptureError> release_frame() override;
    // Unsubscribes; the last capture of an output stops and joins its worker. A second close
    // answers SessionClosed.
    Status<CaptureError> close() override;

private:
    struct Shared {
        std::shared_ptr<DxgiSharedWorker> worker;
        std::uint64_t id = 0;
    };
    struct Exclusive {
        platform::ComPtr<IDXGIOutputDuplication> duplication;
        platform::ComPtr<ID3D11Texture2D> held;
    };
    struct Closed {};
    using Mode = std::variant<Closed, Shared, Exclusive>;

    DxgiCapture(Mode mode, StreamInfo description) : mode_(std::move(mode)), description_(std::move(description)) {}

    Result<std::optional<VideoFrame>, CaptureError> poll_shared(Shared& shared);
    Result<std::optional<VideoFrame>, CaptureError> poll_exclusive(Exclusive& exclusive);
    VideoFrame frame_of(ID3D11Texture2D* texture);

    Mode mode_;
    StreamInfo description_;
    std::int64_t counter_ = 0;
};

// A screen session behind the capture interface, subscribed to its output's shared worker. No
// export reaches it.
Result<std::unique_ptr<VideoCaptureSource>, CaptureError> desktop_capture_box_dxgi(
    const DesktopCaptureRequest& request);

}  // namespace tavrinel::device::dxgi
