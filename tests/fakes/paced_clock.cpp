#include "fakes/paced_clock.hpp"

#include <algorithm>

namespace tavrinel::fakes {

namespace {
// How long a settle waits for workers that are busy (sanitizer builds on a loaded machine).
constexpr auto kPatience = std::chrono::seconds(20);
}  // namespace

std::chrono::nanoseconds PacedClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void PacedClock::sleep_for(std::chrono::nanoseconds duration) {
    if (std::this_thread::get_id() == driver_) {
        std::this_thread::yield();
        return;
    }
    std::unique_lock lock(mutex_);
    const auto until = now_ + std::max(duration, std::chrono::nanoseconds(1));
    if (free_) {
        now_ = std::max(now_, until);
        return;
    }
    sleeping_until_.push_back(until);
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= until; });
    sleeping_until_.erase(std::find(sleeping_until_.begin(), sleeping_until_.end(), until));
    changed_.notify_all();
}

void PacedClock::run_freely() {
    {
        std::lock_guard lock(mutex_);
        free_ = true;
        for (auto until : sleeping_until_) now_ = std::max(now_, until);
    }
    changed_.notify_all();
}

bool PacedClock::settle(std::size_t workers) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
        return static_cast<std::size_t>(std::count_if(sleeping_until_.begin(), sleeping_until_.end(),
                                                      [&](auto until) { return until > now_; })) >= workers;
    });
}

bool PacedClock::advance(std::chrono::nanoseconds duration, std::size_t workers) {
    {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }
    changed_.notify_all();
    return settle(workers);
}

bool PacedClock::run_for(std::chrono::nanoseconds duration, std::chrono::nanoseconds step, std::size_t workers) {
    for (std::chrono::nanoseconds passed{0}; passed < duration; passed += step) {
        if (!advance(std::min(step, duration - passed), workers)) return false;
    }
    return true;
}

}  // namespace tavrinel::fakes
