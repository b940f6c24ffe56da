#pragma once
// The monotonic clock and the sleeper every bounded wait uses, behind one small interface so tests
// can drive waits with a scripted clock.

#include <chrono>

namespace tavrinel::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    virtual std::chrono::nanoseconds now() const = 0;
    // Blocks the calling thread for about the given time (not less, never much more).
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The system's clock. On Windows it reads QueryPerformanceCounter and sleeps on a high-resolution
// waitable timer: a plain Sleep(4) lasts a whole scheduler tick, about 15 ms.
Clock& system_clock();

}  // namespace tavrinel::platform
