#include "platform/signal.hpp"

#include <algorithm>

namespace tavrinel::platform {

namespace {

// How often a wait on a scripted clock looks again.
constexpr std::chrono::milliseconds kScriptedStep{1};

}  // namespace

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
    if (&clock == &system_clock()) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return set_; });
    }
    const auto deadline = clock.now() + limit;
    while (!is_set()) {
        const auto now = clock.now();
        if (now >= deadline) return is_set();
        clock.sleep_for(std::min<std::chrono::nanoseconds>(deadline - now, kScriptedStep));
    }
    return true;
}

}  // namespace tavrinel::platform
