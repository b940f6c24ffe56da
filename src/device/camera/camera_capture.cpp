#include "device/camera/camera_capture.hpp"

#include "device/camera/camera_list.hpp"
#include "device/camera/camera_worker.hpp"
#include "device/default_descriptions.hpp"

namespace tavrinel::device::camera {

namespace {

// The read blocks until the camera delivers: stop is set first, then the source is shut down,
// which ends that read, so the worker sees stop at once.
void stop_worker(platform::Worker& worker, CameraSharedState& shared) {
    worker.request_stop();
    shared.shutdown_source();
    worker.stop_and_join();
}

}  // namespace

CameraCapture::CameraCapture(StreamInfo description, std::shared_ptr<CameraSharedState> shared,
                             std::unique_ptr<platform::Worker> worker)
    : description_(std::move(description)), shared_(std::move(shared)), worker_(std::move(worker)) {}

CameraCapture::~CameraCapture() { (void)close(); }

Result<std::unique_ptr<CameraCapture>, CaptureError> CameraCapture::open(const CameraCaptureRequest& request) {
    if (request.kind != CameraCaptureRequest::kCameraKind) return Err(CaptureError::unsupported_configuration());
    if (const auto* id = std::get_if<DeviceId>(&request.selector.choice)) {
        if (id->tag() != DeviceId::Tag::MfSymlink) return Err(CaptureError::unsupported_configuration());
    }
    auto shared = std::make_shared<CameraSharedState>();
    auto started = platform::Worker::start<StreamInfo, CaptureError>(
        "tavrinel-camera", platform::Apartment::Required,
        [shared, selector = request.selector, time_base = request.time_base](CameraStart& start) {
            camera_thread_main(start, shared, selector, time_base);
        });
    if (!started.ok()) return Err(started.error());
    std::unique_ptr<platform::Worker>& worker = started.value().worker;
    try {
        return std::unique_ptr<CameraCapture>(new CameraCapture(std::move(started.value().value), shared,
                                                                std::move(worker)));
    } catch (...) {
        // A session that could not be made stops its worker first, as close would.
        if (worker) stop_worker(*worker, *shared);
        throw;
    }
}

const StreamInfo& CameraCapture::geometry() const {
    return description_ ? *description_ : default_video_description();
}

Result<std::optional<VideoFrame>, CaptureError> CameraCapture::poll_frame() {
    if (!description_) return Err(CaptureError::session_closed());
    // Read before the queue: the worker queues its last frame before it marks the end.
    const std::optional<CaptureError> ended = shared_->ended();
    std::optional<VideoFrame> frame = shared_->pop();
    if (!frame && ended) return Err(*ended);
    return frame;
}

Status<CaptureError> CameraCapture::release_frame() {
    if (!description_) return Err(CaptureError::session_closed());
    return {};
}

Status<CaptureError> CameraCapture::close() {
    if (!description_) return {};
    description_.reset();
    stop_worker(*worker_, *shared_);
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
