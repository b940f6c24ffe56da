#pragma once
// The audio-endpoint watcher: a notification client registered with an MMDevice enumerator, and
// the queue it fills. COM is initialised for each call that talks to the system and released
// again on the same thread, so the watcher may be started and closed on different threads.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/result.hpp"
#include "device/hotplug/hotplug_queue.hpp"
#include "device/hotplug_source.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mmdevice.hpp"

namespace tavrinel::device::hotplug {

class HotplugWatcher final : public HotplugSource {
public:
    HotplugWatcher(platform::ComPtr<IMMDeviceEnumerator> enumerator,
                   platform::ComPtr<IMMNotificationClient> client, std::shared_ptr<HotplugQueue> queue)
        : enumerator_(std::move(enumerator)), client_(std::move(client)), queue_(std::move(queue)) {}
    HotplugWatcher(const HotplugWatcher&) = delete;
    HotplugWatcher& operator=(const HotplugWatcher&) = delete;
    ~HotplugWatcher() override { (void)close(); }

    // Closed: SessionClosed.
    Result<std::optional<HotplugEvent>, CaptureError> poll_event() override;
    // Sleeps on the queue the notification client fills.
    void wait_event(std::chrono::nanoseconds limit, platform::Clock& clock) override;
    // Unregisters the client (BackendFailure when that fails) and releases everything; queued
    // events go. Closing again answers Ok.
    Status<CaptureError> close() override;

private:
    platform::ComPtr<IMMDeviceEnumerator> enumerator_;  // empty once closed
    platform::ComPtr<IMMNotificationClient> client_;
    std::shared_ptr<HotplugQueue> queue_;
};

// Watches the audio endpoints of the classes in `filter` (DeviceKind values, duplicates allowed):
// an empty filter is InvalidInput, a class other than AudioInput or AudioOutput
// UnsupportedConfiguration, a COM or enumerator failure BackendFailure.
Result<std::unique_ptr<HotplugSource>, CaptureError> hotplug_watcher_start(std::vector<std::uint8_t> filter);

}  // namespace tavrinel::device::hotplug
