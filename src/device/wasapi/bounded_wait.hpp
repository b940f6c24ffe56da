#pragma once
// Waiting for another thread's answer without waiting forever.

#include <atomic>
#include <chrono>

#include "platform/clock.hpp"

namespace tavrinel::device::wasapi {

// How often a bounded wait looks again.
inline constexpr std::chrono::milliseconds kWaitStep{1};

// Whether the flag was set before `limit` passed on the clock.
inline bool wait_for_flag(const std::atomic<bool>& flag, platform::Clock& clock, std::chrono::nanoseconds limit) {
    const auto deadline = clock.now() + limit;
    while (!flag.load()) {
        const auto now = clock.now();
        if (now >= deadline) return flag.load();
        clock.sleep_for(std::min<std::chrono::nanoseconds>(deadline - now, kWaitStep));
    }
    return true;
}

}  // namespace tavrinel::device::wasapi
