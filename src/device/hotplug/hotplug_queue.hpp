#pragma once
// The events a watcher's notification client has produced and nobody has polled yet: at most
// kCapacity, the oldest dropped first, so a host that never polls costs bounded memory.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "device/hotplug_event.hpp"

namespace tavrinel::device::hotplug {

class HotplugQueue {
public:
    static constexpr std::size_t kCapacity = 64;

    void push(HotplugEvent event);
    std::optional<HotplugEvent> pop();

private:
    std::mutex mutex_;
    std::deque<HotplugEvent> events_;
};

}  // namespace tavrinel::device::hotplug
