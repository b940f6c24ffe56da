#include "device/wasapi/audio_capture.hpp"

#include "device/default_descriptions.hpp"
#include "device/wasapi/capture_worker.hpp"

namespace tavrinel::device::wasapi {

AudioCapture::AudioCapture(StreamInfo description, std::shared_ptr<CaptureShared> shared,
                           std::unique_ptr<platform::Worker> worker)
    : description_(std::move(description)), shared_(std::move(shared)), worker_(std::move(worker)) {}

const StreamInfo& AudioCapture::format() const {
    return description_ ? *description_ : default_audio_description();
}

Result<std::optional<AudioFrame>, CaptureError> AudioCapture::poll_frame() {
    if (!description_) return Err(CaptureError::session_closed());
    std::lock_guard lock(shared_->mutex);
    if (!shared_->queue.empty()) {
        AudioFrame block = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        return std::optional<AudioFrame>(std::move(block));
    }
    if (shared_->failed.load()) return Err(CaptureError::device_lost());
    return std::optional<AudioFrame>();
}

Status<CaptureError> AudioCapture::close() {
    if (!description_) return {};
    description_.reset();
    worker_->stop_and_join();
    shared_.reset();
    return {};
}

Result<std::unique_ptr<AudioCapture>, CaptureError> wasapi_capture_open(AudioCaptureRequest request,
                                                                       CaptureTiming timing) {
    if (request.sample_format != SampleFormat::F32) return Err(CaptureError::unsupported_configuration());
    if (!request.time_base.valid()) return Err(CaptureError::invalid_input());
    auto shared = std::make_shared<CaptureShared>();
    auto started = platform::Worker::start<StreamInfo, CaptureError>(
        "tavrinel-wasapi", platform::Apartment::Required,
        [request = std::move(request), shared, timing](CaptureStart& start) {
            capture_worker_main(request, *shared, timing, start);
        },
        platform::StartLimit{timing.clock, timing.start_limit});
    if (!started.ok()) return Err(started.error());
    return std::make_unique<AudioCapture>(std::move(started.value().value), std::move(shared),
                                          std::move(started.value().worker));
}

Result<std::unique_ptr<AudioCapture>, CaptureError> microphone_capture_open(DeviceSelector selector,
                                                                           TimeBase time_base,
                                                                           SampleFormat sample_format) {
    return wasapi_capture_open({{AudioCaptureTarget::Input{std::move(selector)}}, time_base, sample_format});
}

Result<std::unique_ptr<AudioCapture>, CaptureError> desktop_audio_capture_open(DesktopAudioSelection selection,
                                                                              TimeBase time_base,
                                                                              SampleFormat sample_format) {
    AudioCaptureTarget target;
    if (auto* selector = std::get_if<DeviceSelector>(&selection)) {
        target.choice = AudioCaptureTarget::Loopback{std::move(*selector)};
    } else {
        target.choice = std::get<AudioCaptureTarget::ProcessLoopback>(selection);
    }
    return wasapi_capture_open({std::move(target), time_base, sample_format});
}

}  // namespace tavrinel::device::wasapi
