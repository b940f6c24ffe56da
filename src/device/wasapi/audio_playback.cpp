#include "device/wasapi/audio_playback.hpp"

#include "device/wasapi/playback_shared.hpp"
#include "device/wasapi/playback_worker.hpp"

namespace tavrinel::device::wasapi {

AudioPlayback::AudioPlayback(StreamInfo description, std::shared_ptr<PlaybackShared> shared,
                             std::unique_ptr<platform::Worker> worker)
    : description_(std::move(description)), shared_(std::move(shared)), worker_(std::move(worker)) {}

Status<PlaybackError> AudioPlayback::push_frame(AudioFrame frame) {
    if (!description_) return Err(PlaybackError::session_closed());
    if (shared_->failed.load()) return Err(PlaybackError::device_lost());
    const std::size_t frame_bytes = std::size_t{description_->channels} * 4;
    if (frame.format != SampleFormat::F32 || frame.sample_rate != description_->sample_rate ||
        frame.channels != description_->channels || frame_bytes == 0 || frame.payload.size() % frame_bytes != 0) {
        return Err(PlaybackError::invalid_input());
    }
    std::lock_guard lock(shared_->mutex);
    if (shared_->queue.size() >= kQueueCapacity) return Err(PlaybackError::queue_full(std::move(frame)));
    shared_->queue.push_back(std::move(frame));
    return {};
}

std::uint64_t AudioPlayback::underruns() const { return description_ ? shared_->underruns.load() : 0; }

AudioPlayback::EndpointFill AudioPlayback::endpoint_fill() const {
    if (!description_) return {};
    return {shared_->endpoint_frames.load(), shared_->period_frames.load()};
}

Status<PlaybackError> AudioPlayback::close() {
    if (!description_) return {};
    description_.reset();
    worker_->stop_and_join();
    shared_.reset();
    return {};
}

Result<std::unique_ptr<AudioPlayback>, PlaybackError> wasapi_playback_open(AudioPlaybackRequest request,
                                                                          PlaybackTiming timing) {
    if (request.sample_format != SampleFormat::F32) return Err(PlaybackError::unsupported_configuration());
    auto shared = std::make_shared<PlaybackShared>();
    auto started = platform::Worker::start<StreamInfo, PlaybackError>(
        "tavrinel-wasapi-playback", platform::Apartment::Required,
        [selector = std::move(request.selector), shared, clock = timing.clock](PlaybackStart& start) {
            playback_worker_main(selector, *shared, *clock, start);
        },
        platform::StartLimit{timing.clock, timing.start_limit});
    if (!started.ok()) return Err(started.error());
    return std::make_unique<AudioPlayback>(std::move(started.value().value), std::move(shared),
                                           std::move(started.value().worker));
}

}  // namespace tavrinel::device::wasapi
