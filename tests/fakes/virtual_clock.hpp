#pragma once
// A clock for stand-ins and the threads that wait on them: time moves only when somebody sleeps
// on it or a test advances it, so seconds of waiting pass at once. Safe to read and sleep on from
// several threads; a sleep gives the processor away briefly, so the threads it paces do not spin.

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.hpp"

namespace tavrinel::fakes {

class VirtualClock final : public platform::Clock {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(now_.load()); }
    void sleep_for(std::chrono::nanoseconds duration) override {
        advance(duration);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    void advance(std::chrono::nanoseconds duration) { now_.fetch_add(duration.count()); }

private:
    std::atomic<std::int64_t> now_{1'000'000'000};
};

}  // namespace tavrinel::fakes
