/*
 * Supplies the process-wide clock: a monotonic reading in nanoseconds and a sleep. On Windows the
 * reading scales the performance counter and the sleep waits on a per-thread timer, falling back
 * to the standard sleep when that timer fails; elsewhere both come from the standard library.
 */
#include "platform/clock.hpp"

#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "platform/decl/waitable_timer.hpp"
#include "core/wide.hpp"
#endif

namespace tavrinel::platform {

namespace {

#ifdef _WIN32

std::int64_t performance_frequency() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    return frequency;
}

// One waitable timer per sleeping thread, closed when the thread ends.
class ThreadTimer {
public:
    ThreadTimer() {
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, decl::kCreateWaitableTimerHighResolution,
                                        TIMER_ALL_ACCESS);
        // Systems before Windows 10 1803 refuse the flag; their timer keeps the tick's resolution.
        if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    ~ThreadTimer() {
        if (timer_ != nullptr) CloseHandle(timer_);
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    bool wait(std::chrono::nanoseconds duration) {
        if (timer_ == nullptr) return false;
        // Relative due time: negative, in 100 ns units, rounded up so the wait is never short.
        LARGE_INTEGER due;
        // A 150 ns wait becomes (150 + 99) / 100 = 2 units, so the due time is -2, or 200 ns.
        due.QuadPart = -static_cast<LONGLONG>((duration.count() + 99) / 100);
        if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) return false;
        return WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0;
    }

private:
    HANDLE timer_ = nullptr;
};

class SystemClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        // The product needs 128 bits: with a 10 MHz counter it would pass the signed 64-bit range
        // after about 922 seconds of counting.
        const Int128 ns = static_cast<Int128>(counter.QuadPart) * 1'000'000'000 / performance_frequency();
        return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        // A negative duration must stop here: -200 ns would give a due time of +1, which
        // SetWaitableTimer takes as an absolute time.
        if (duration.count() <= 0) return;
        // Per thread because arming a timer again replaces its earlier due time, so two sleepers
        // sharing one would disturb each other.
        thread_local ThreadTimer timer;
        if (!timer.wait(duration)) std::this_thread::sleep_for(duration);
    }
};

#else

class SystemClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        if (duration.count() > 0) std::this_thread::sleep_for(duration);
    }
};

#endif

}  // namespace

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace tavrinel::platform
