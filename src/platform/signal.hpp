#pragma once
// An event that one thread sets, once and for good, and others wait for: the waiter sleeps on
// it instead of polling a flag.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.hpp"

namespace tavrinel::platform {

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
