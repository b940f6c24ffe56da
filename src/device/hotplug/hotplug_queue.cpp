#include "device/hotplug/hotplug_queue.hpp"

namespace tavrinel::device::hotplug {

void HotplugQueue::push(HotplugEvent event) {
    std::lock_guard lock(mutex_);
    if (events_.size() >= kCapacity) events_.pop_front();
    events_.push_back(std::move(event));
}

std::optional<HotplugEvent> HotplugQueue::pop() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    HotplugEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

}  // namespace tavrinel::device::hotplug
