#pragma once
// The interface of the audio-endpoint watcher.

#include <chrono>
#include <optional>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/hotplug_event.hpp"
#include "platform/clock.hpp"

namespace tavrinel::device {

class HotplugSource {
public:
    // Dropping a watcher runs close and ignores its result (each implementation's destructor).
    virtual ~HotplugSource() = default;

    virtual Result<std::optional<HotplugEvent>, CaptureError> poll_event() = 0;
    // Returns once an event is there to poll or `limit` has passed on the clock; at once when
    // closed.
    virtual void wait_event(std::chrono::nanoseconds limit, platform::Clock& clock) = 0;
    virtual Status<CaptureError> close() = 0;
};

}  // namespace tavrinel::device
