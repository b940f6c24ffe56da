#include "device/camera/camera_shared_state.hpp"

#include "core/gcc_warnings.hpp"

namespace tavrinel::device::camera {

void CameraSharedState::push(VideoFrame frame) {
    std::lock_guard lock(frames_mutex_);
    if (frames_.size() == kQueueLength) frames_.pop_front();
    frames_.push_back(std::move(frame));
}

// g++ 12 takes the moved variant's other alternative for uninitialized: a false warning.
TAVRINEL_GCC_WARNING_OFF("-Wmaybe-uninitialized")
std::optional<VideoFrame> CameraSharedState::pop() {
    std::lock_guard lock(frames_mutex_);
    if (frames_.empty()) return std::nullopt;
    VideoFrame frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}
TAVRINEL_GCC_WARNING_RESTORE

void CameraSharedState::mark_ended(const CaptureError& error) {
    std::lock_guard lock(frames_mutex_);
    ended_ = error;
}

std::optional<CaptureError> CameraSharedState::ended() const {
    std::lock_guard lock(frames_mutex_);
    return ended_;
}

void CameraSharedState::publish_source(platform::ComPtr<IMFMediaSource> source) {
    std::lock_guard lock(source_mutex_);
    source_ = std::move(source);
}

platform::ComPtr<IMFMediaSource> CameraSharedState::withdraw_source() {
    std::lock_guard lock(source_mutex_);
    return std::exchange(source_, {});
}

void CameraSharedState::shutdown_source() {
    std::lock_guard lock(source_mutex_);
    if (source_) source_->Shutdown();
}

}  // namespace tavrinel::device::camera
