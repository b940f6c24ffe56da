#pragma once
// The WASAPI capture session: a worker thread "tavrinel-wasapi" drains an endpoint (microphone,
// render loopback or process loopback) into a bounded queue of 32-bit float blocks that polls
// empty.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "core/sample_format.hpp"
#include "core/time_base.hpp"
#include "device/audio_capture_source.hpp"
#include "device/device_selector.hpp"
#include "device/wasapi/process_loopback.hpp"
#include "platform/clock.hpp"
#include "platform/worker.hpp"

namespace tavrinel::device::wasapi {

struct AudioCaptureTarget {
    struct Input {  // a capture endpoint
        DeviceSelector selector;
    };
    struct Loopback {  // what a render endpoint plays
        DeviceSelector selector;
    };
    struct ProcessLoopback {
        std::uint32_t process_id = 0;
        std::uint8_t mode = 0;  // PROCESS_LOOPBACK_MODE: 0 include the process tree, 1 exclude it
    };
    std::variant<Input, Loopback, ProcessLoopback> choice;
};

struct AudioCaptureRequest {
    AudioCaptureTarget target;
    TimeBase time_base;  // reported in the description only
    SampleFormat sample_format = SampleFormat::F32;
};

// How long an open waits for its worker's start (which includes a process-loopback activation).
inline constexpr std::chrono::seconds kStartLimit{10};

struct CaptureTiming {
    platform::Clock* clock = &platform::system_clock();
    std::chrono::nanoseconds start_limit = kStartLimit;
    std::chrono::nanoseconds activation_limit = kActivationLimit;
};

struct CaptureShared;

class AudioCapture final : public AudioCaptureSource {
public:
    // Blocks queued and not yet polled; past it the oldest is dropped.
    static constexpr std::size_t kQueueCapacity = 64;

    AudioCapture(StreamInfo description, std::shared_ptr<CaptureShared> shared,
                 std::unique_ptr<platform::Worker> worker);
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;
    ~AudioCapture() override { (void)close(); }

    const StreamInfo& format() const override;
    // The oldest block; nothing; once the device failed and the queue is empty, DeviceLost.
    Result<std::optional<AudioFrame>, CaptureError> poll_frame() override;
    // Stops and joins the worker; queued blocks go. Ok also when already closed.
    Status<CaptureError> close() override;

private:
    std::optional<StreamInfo> description_;  // none once closed
    std::shared_ptr<CaptureShared> shared_;
    std::unique_ptr<platform::Worker> worker_;
};

// Checks the request (sample format F32, else UnsupportedConfiguration; a zero time-base
// denominator, InvalidInput), starts the worker and waits for its start: the error it answers, or
// TimedOut when it answers nothing within the start limit. A worker that failed has ended when
// the open answers.
Result<std::unique_ptr<AudioCapture>, CaptureError> wasapi_capture_open(AudioCaptureRequest request,
                                                                       CaptureTiming timing = {});

Result<std::unique_ptr<AudioCapture>, CaptureError> microphone_capture_open(DeviceSelector selector,
                                                                           TimeBase time_base,
                                                                           SampleFormat sample_format);

// A render endpoint's loopback, or a process tree's.
using DesktopAudioSelection = std::variant<DeviceSelector, AudioCaptureTarget::ProcessLoopback>;
Result<std::unique_ptr<AudioCapture>, CaptureError> desktop_audio_capture_open(DesktopAudioSelection selection,
                                                                              TimeBase time_base,
                                                                              SampleFormat sample_format);

}  // namespace tavrinel::device::wasapi
