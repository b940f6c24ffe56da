#pragma once
// The events a watcher's notification client has produced and nobody has polled yet: at most
// kCapacity, the oldest dropped first, so a host that never polls costs bounded memory.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "device/hotplug_event.hpp"
#include "platform/clock.hpp"

namespace tavrinel::device::hotplug {

class HotplugQueue {
public:
    static constexpr std::size_t kCapacity = 64;

    void push(HotplugEvent event);
    std::optional<HotplugEvent> pop();
    // Whether an event is queued, waiting for one at most `limit` on the clock.
    bool wait(std::chrono::nanoseconds limit, platform::Clock& clock);

private:
    std::mutex mutex_;
    std::condition_variable pushed_;
    std::deque<HotplugEvent> events_;
};

}  // namespace tavrinel::device::hotplug
