#include "device/hotplug/hotplug_queue.hpp"

#include "platform/signal.hpp"

namespace tavrinel::device::hotplug {

void HotplugQueue::push(HotplugEvent event) {
    {
        std::lock_guard lock(mutex_);
        if (events_.size() >= kCapacity) events_.pop_front();
        events_.push_back(std::move(event));
    }
    pushed_.notify_all();
}

std::optional<HotplugEvent> HotplugQueue::pop() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    HotplugEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

bool HotplugQueue::wait(std::chrono::nanoseconds limit, platform::Clock& clock) {
    std::unique_lock lock(mutex_);
    return platform::wait_on_condition(pushed_, lock, [&] { return !events_.empty(); }, limit, clock);
}

}  // namespace tavrinel::device::hotplug
