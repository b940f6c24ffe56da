#pragma once
// The event queue of an asynchronous Media Foundation transform, as the decoders and encoders
// read it: requests for input, announcements of output and the end of a drain, counted as they
// are taken, and the bounded wait on them, paced by a clock.

#include <chrono>
#include <concepts>
#include <cstdint>

#include "platform/clock.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform::mf {

// What an asynchronous transform has asked for and not yet been given.
struct TransformRequests {
    std::uint32_t need_input = 0;   // METransformNeedInput events not yet answered with input
    std::uint32_t have_output = 0;  // METransformHaveOutput events not yet answered with a call
    bool drain_complete = false;    // METransformDrainComplete has arrived
};

// Takes every queued event without waiting, counting the requests (saturating); other events are
// dropped. S_OK once the queue is empty; otherwise a failure code: the failing call's, or
// E_POINTER when the queue handed out no event.
HRESULT poll_transform_events(IMFMediaEventGenerator& events, TransformRequests& requests);

// How a wait on a transform paces itself.
struct TransformWait {
    std::chrono::nanoseconds limit{};
    std::chrono::nanoseconds step = std::chrono::milliseconds(1);
    // Look once before the first check of readiness.
    bool look_first = false;
    // Look after each step's sleep, so one last look follows the sleep that passes the limit;
    // otherwise look before the sleep, and the wait ends at the limit without looking again.
    bool look_after_sleep = true;
};

enum class WaitEnd : std::uint8_t { Ready, TimedOut, Failed };

// Until ready() holds: checks the limit (measured from the call), looks (look() returns false on
// failure) and sleeps one step, in the order `wait` sets. Ends Ready, TimedOut once more than the
// limit has passed, or Failed as soon as a look fails.
template <std::invocable Look, std::predicate Ready>
WaitEnd wait_on_transform(Clock& clock, const TransformWait& wait, Look&& look, Ready&& ready) {
    const auto start = clock.now();
    if (wait.look_first && !look()) return WaitEnd::Failed;
    for (;;) {
        if (ready()) return WaitEnd::Ready;
        if (clock.now() - start > wait.limit) return WaitEnd::TimedOut;
        if (!wait.look_after_sleep) {
            if (!look()) return WaitEnd::Failed;
            if (ready()) return WaitEnd::Ready;
        }
        clock.sleep_for(wait.step);
        if (wait.look_after_sleep && !look()) return WaitEnd::Failed;
    }
}

}  // namespace tavrinel::platform::mf
