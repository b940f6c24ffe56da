#pragma once
// An event that one thread sets, once and for good, and others wait for: the waiter sleeps on
// it instead of polling a flag.

#include <algorithm>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <mutex>

#include "platform/clock.hpp"

namespace tavrinel::platform {

// How often a wait on a scripted clock looks again.
inline constexpr std::chrono::milliseconds kScriptedWaitStep{1};

// Waits until ready() holds or `limit` has passed, with `lock` held on the mutex that guards what
// ready() reads and that `changed` is notified under, and answers ready(). On the system clock the
// waiter sleeps on the condition until then; another clock (a test's scripted one) decides how
// time passes, so the wait looks again after each of that clock's sleeps, with the lock released.
template <std::predicate Ready>
bool wait_on_condition(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Ready ready,
                       std::chrono::nanoseconds limit, Clock& clock) {
    if (&clock == &system_clock()) return changed.wait_for(lock, limit, ready);
    const auto deadline = clock.now() + limit;
    while (!ready()) {
        const auto now = clock.now();
        if (now >= deadline) return ready();
        lock.unlock();
        clock.sleep_for(std::min<std::chrono::nanoseconds>(deadline - now, kScriptedWaitStep));
        lock.lock();
    }
    return true;
}

class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Wakes every waiter; later waits return at once.
    void set();
    bool is_set() const;
    void wait();
    // Whether it was set before `limit` passed. On the system clock the waiter sleeps on the
    // event until then; another clock (a test's scripted one) decides how time passes, so the
    // wait looks again after each of that clock's sleeps.
    bool wait_for(std::chrono::nanoseconds limit, Clock& clock = system_clock());

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace tavrinel::platform
