#pragma once
// The clock tests hand to bounded waits and to the workers they start: time moves only when
// somebody sleeps on it or the test advances it, so seconds of waiting pass at once. Every sleep
// is remembered, so a test can check how a wait paced itself. Safe to read and sleep on from
// several threads.
//
// A clock that paces threads running beside the test gives the processor away briefly on each
// sleep (`pause`), so those threads do not spin; a clock that only the test's own thread sleeps
// on passes no real time at all, so a bounded wait runs to its limit before anything else can
// happen. (A clock the test moves in lock step with a worker is fakes/paced_clock.hpp.)

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.hpp"

namespace tavrinel::testing {

class TestClock final : public platform::Clock {
public:
    struct Options {
        std::chrono::nanoseconds start{1'000'000'000};  // what now() answers before anything moves it
        std::chrono::nanoseconds pause{0};              // real time each sleep gives away
    };
    TestClock() : TestClock(Options{}) {}
    explicit TestClock(Options options) : now_(options.start), pause_(options.pause) {}

    std::chrono::nanoseconds now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(duration);
            now_ += duration;
        }
        if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    }
    // Moves the clock on without a sleep (time that passed while nobody waited).
    void advance(std::chrono::nanoseconds duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }

    // Every sleep so far, in order, and how many there were.
    std::vector<std::chrono::nanoseconds> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    std::size_t sleep_count() const {
        std::lock_guard lock(mutex_);
        return sleeps_.size();
    }
    void forget_sleeps() {
        std::lock_guard lock(mutex_);
        sleeps_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::chrono::nanoseconds now_;
    const std::chrono::nanoseconds pause_;
    std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace tavrinel::testing
