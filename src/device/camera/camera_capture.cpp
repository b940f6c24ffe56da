#include "device/camera/camera_capture.hpp"

#include <future>
#include <system_error>

#include "device/camera/camera_list.hpp"
#include "device/camera/camera_worker.hpp"
#include "device/default_descriptions.hpp"

namespace tavrinel::device::camera {

CameraCapture::CameraCapture(StreamInfo description, std::shared_ptr<CameraSharedState> shared,
                             std::thread worker)
    : description_(std::move(description)), shared_(std::move(shared)), worker_(std::move(worker)) {}

CameraCapture::~CameraCapture() { (void)close(); }

Result<std::unique_ptr<CameraCapture>, CaptureError> CameraCapture::open(const CameraCaptureRequest& request) {
    if (request.kind != CameraCaptureRequest::kCameraKind) return Err(CaptureError::unsupported_configuration());
    if (const auto* id = std::get_if<DeviceId>(&request.selector.choice)) {
        if (id->tag() != DeviceId::Tag::MfSymlink) return Err(CaptureError::unsupported_configuration());
    }
    auto shared = std::make_shared<CameraSharedState>();
    std::promise<StartResult> promise;
    std::future<StartResult> started = promise.get_future();
    std::thread worker;
    try {
        worker = std::thread(camera_thread_main, std::move(promise), shared, request.selector, request.time_base);
    } catch (const std::system_error&) {
        return Err(CaptureError::backend_failure());
    }
    std::optional<StartResult> result;
    try {
        result.emplace(started.get());
    } catch (const std::future_error&) {
        // The worker died before its start result.
    }
    if (!result || !result->ok()) {
        // A worker that failed to start ends by itself.
        worker.detach();
        return Err(result ? result->error() : CaptureError::backend_failure());
    }
    try {
        return std::unique_ptr<CameraCapture>(
            new CameraCapture(std::move(*result).value(), shared, std::move(worker)));
    } catch (...) {
        // A session that could not be made stops its worker first, as close would.
        shared->request_stop();
        shared->shutdown_source();
        if (worker.joinable()) worker.join();
        throw;
    }
}

const StreamInfo& CameraCapture::geometry() const {
    return description_ ? *description_ : default_video_description();
}

Result<std::optional<VideoFrame>, CaptureError> CameraCapture::poll_frame() {
    if (!description_) return Err(CaptureError::session_closed());
    // Read before the queue: the worker queues its last frame before it marks the end.
    const bool ended = shared_->ended();
    std::optional<VideoFrame> frame = shared_->pop();
    if (!frame && ended) return Err(CaptureError::device_lost());
    return frame;
}

Status<CaptureError> CameraCapture::release_frame() {
    if (!description_) return Err(CaptureError::session_closed());
    return {};
}

Status<CaptureError> CameraCapture::close() {
    if (!description_) return {};
    description_.reset();
    shared_->request_stop();
    shared_->shutdown_source();
    if (worker_.joinable()) worker_.join();
    shared_.reset();
    return {};
}

Result<std::unique_ptr<VideoCaptureSource>, CaptureError> camera_open_from_config(std::uint32_t camera_index,
                                                                                 TimeBase time_base) {
    CameraCaptureRequest request;
    request.time_base = time_base;
    if (camera_index == 0) {
        request.selector.choice = DeviceSelector::Default{};
    } else {
        auto cameras = list_cameras();
        if (!cameras.ok()) return Err(cameras.error());
        const DeviceInfo* listed = nullptr;
        for (const DeviceInfo& camera : cameras.value()) {
            if (camera.index == camera_index) listed = &camera;
        }
        if (listed == nullptr) return Err(CaptureError::invalid_input());
        request.selector.choice = listed->id;
    }
    auto session = CameraCapture::open(request);
    if (!session.ok()) return Err(session.error());
    return std::unique_ptr<VideoCaptureSource>(std::move(session).value());
}

}  // namespace tavrinel::device::camera
