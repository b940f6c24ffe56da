#pragma once
// A clock the test moves by hand, for workers that pace themselves with sleeps: a worker's sleep
// lasts until the test has moved the clock past its end, so everything a worker sees happen in
// time (packets per period, a buffer that drains) happens exactly when the test says. Sleeps on
// the test's own thread (an opener's bounded wait) pass no time and return at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.hpp"

namespace tavrinel::fakes {

class PacedClock final : public platform::Clock {
public:
    PacedClock() : driver_(std::this_thread::get_id()) {}

    std::chrono::nanoseconds now() const override;
    void sleep_for(std::chrono::nanoseconds duration) override;

    // Waits (in real time, with a generous bound) until `workers` threads sleep past now, that is
    // until each has done all it had to do up to now; false if they never do.
    bool settle(std::size_t workers = 1);
    // Moves the clock on by `duration` at once (a worker that was not scheduled for that long),
    // then settles.
    bool advance(std::chrono::nanoseconds duration, std::size_t workers = 1);
    // Moves the clock on in steps of `step` up to `duration`, settling after each: time flowing
    // as it does for a worker scheduled on time.
    bool run_for(std::chrono::nanoseconds duration, std::chrono::nanoseconds step, std::size_t workers = 1);

    // From now on sleeps pass their time at once, as before a close that joins the workers.
    void run_freely();
    // Runs the clock freely when it goes out of scope: declared after a session, it lets the
    // session's close join its worker however the test ends.
    struct FreeOnExit {
        PacedClock& clock;
        ~FreeOnExit() { clock.run_freely(); }
    };

private:
    const std::thread::id driver_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::nanoseconds now_{0};
    bool free_ = false;
    std::vector<std::chrono::nanoseconds> sleeping_until_;  // the ends of the sleeps under way
};

}  // namespace tavrinel::fakes
