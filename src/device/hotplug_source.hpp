#pragma once
// The interface of the audio-endpoint watcher.

#include <optional>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/hotplug_event.hpp"

namespace tavrinel::device {

class HotplugSource {
public:
    // Dropping a watcher runs close and ignores its result (each implementation's destructor).
    virtual ~HotplugSource() = default;

    virtual Result<std::optional<HotplugEvent>, CaptureError> poll_event() = 0;
    virtual Status<CaptureError> close() = 0;
};

}  // namespace tavrinel::device
