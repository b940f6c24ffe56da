#pragma once
// The WASAPI playback session: a worker thread "tavrinel-wasapi-playback" keeps a render
// endpoint's shared-mode buffer topped up from a bounded queue of 32-bit float blocks.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/audio_frame.hpp"
#include "core/result.hpp"
#include "core/sample_format.hpp"
#include "core/stream_info.hpp"
#include "device/device_selector.hpp"
#include "device/wasapi/playback_error.hpp"
#include "platform/clock.hpp"
#include "platform/worker.hpp"

namespace tavrinel::device::wasapi {

struct AudioPlaybackRequest {
    DeviceSelector selector;  // a render endpoint
    SampleFormat sample_format = SampleFormat::F32;
};

struct PlaybackTiming {
    platform::Clock* clock = &platform::system_clock();
    // How long an open waits for its worker's start.
    std::chrono::nanoseconds start_limit = std::chrono::seconds(10);
};

struct PlaybackShared;

class AudioPlayback {
public:
    // Blocks queued and not yet played; past it push_frame hands the block back.
    static constexpr std::size_t kQueueCapacity = 64;

    AudioPlayback(StreamInfo description, std::shared_ptr<PlaybackShared> shared,
                  std::unique_ptr<platform::Worker> worker);
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;
    ~AudioPlayback() { (void)close(); }

    // The endpoint's stream: raw audio, its channels and rate, time base 1/rate. None once closed.
    const std::optional<StreamInfo>& description() const { return description_; }
    // Queues a block. It must be F32 at the endpoint's rate and channel count, and hold whole
    // sample frames (channels x 4 bytes; a partial frame would shift every later channel), else
    // InvalidInput. Closed: SessionClosed; the device failed: DeviceLost; 64 blocks queued:
    // QueueFull with the block, the queue unchanged.
    Status<PlaybackError> push_frame(AudioFrame frame);
    // Passes that found the endpoint about to run dry with nothing queued, so it got silence; 0
    // once closed.
    std::uint64_t underruns() const;
    // What the endpoint holds ahead of what it plays: the frames written and not yet played at
    // the worker's last write, and the endpoint's device period. Zeros once closed.
    struct EndpointFill {
        std::uint32_t queued_frames = 0;
        std::uint32_t period_frames = 0;
    };
    EndpointFill endpoint_fill() const;
    // Stops and joins the worker; queued blocks go unplayed. Ok also when already closed.
    Status<PlaybackError> close();

private:
    std::optional<StreamInfo> description_;  // none once closed
    std::shared_ptr<PlaybackShared> shared_;
    std::unique_ptr<platform::Worker> worker_;
};

// Checks the request (sample format F32, else UnsupportedConfiguration, with no thread started),
// starts the worker and waits for its start: the error it answers, or TimedOut when it answers
// nothing within the start limit. A worker that failed has ended when the open answers.
Result<std::unique_ptr<AudioPlayback>, PlaybackError> wasapi_playback_open(AudioPlaybackRequest request,
                                                                          PlaybackTiming timing = {});

}  // namespace tavrinel::device::wasapi
