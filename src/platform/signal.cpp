#include "platform/signal.hpp"

namespace tavrinel::platform {

void Signal::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

bool Signal::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

void Signal::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return set_; });
}

bool Signal::wait_for(std::chrono::nanoseconds limit, Clock& clock) {
    std::unique_lock lock(mutex_);
    return wait_on_condition(changed_, lock, [&] { return set_; }, limit, clock);
}

}  // namespace tavrinel::platform
