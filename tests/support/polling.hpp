#pragma once
// Waiting in real time for something another thread does (a worker takes a packet, a bridge
// registers its client): the condition is asked again every `interval` until it holds or the
// patience, generous enough for sanitizer builds on a loaded machine, runs out.

#include <chrono>
#include <functional>
#include <thread>

namespace tavrinel::testing {

inline constexpr std::chrono::seconds kPollingPatience{20};

// Whether the condition held within the patience (asked once more at its end).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::nanoseconds patience = kPollingPatience,
                       std::chrono::nanoseconds interval = std::chrono::milliseconds(1)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        if (interval.count() > 0) {
            std::this_thread::sleep_for(interval);
        } else {
            std::this_thread::yield();
        }
    }
    return condition();
}

}  // namespace tavrinel::testing
