#pragma once
// The event queue of an asynchronous Media Foundation transform, as the decoders and encoders
// read it: requests for input, announcements of output and the end of a drain, counted as they
// are taken, and the bounded wait on them, paced by a clock.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <utility>

#include "platform/clock.hpp"
#include "platform/com_ptr.hpp"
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

// The event queue of an asynchronous transform and what it has asked for so far: the one way the
// decoders and encoders read it. A pump without a queue stands for a synchronous transform, which
// takes input and is asked for output at any time.
class TransformEventPump {
public:
    TransformEventPump() = default;
    explicit TransformEventPump(ComPtr<IMFMediaEventGenerator> events) : events_(std::move(events)) {}

    bool asynchronous() const { return static_cast<bool>(events_); }
    const TransformRequests& requests() const { return requests_; }

    // Takes every queued event without waiting (poll_transform_events); S_OK when synchronous.
    HRESULT poll();
    // Whether the transform takes input now: always when synchronous, otherwise while a request
    // for input is not yet answered.
    bool input_requested() const { return !asynchronous() || requests_.need_input != 0; }
    // Input was given: it answers one request for input.
    void input_given();
    // Whether the transform is to be asked for output: always when synchronous, otherwise while
    // announced output is not yet taken.
    bool output_announced() const { return !asynchronous() || requests_.have_output != 0; }
    // One announced output was asked for.
    void output_taken();
    // The transform wants input before more output: nothing announced is left.
    void output_exhausted() { requests_.have_output = 0; }

    // Until the transform asks for input (at once when synchronous), looking with `look`.
    template <std::invocable Look>
    WaitEnd wait_for_input_request(Clock& clock, const TransformWait& wait, Look&& look) {
        return wait_on_transform(clock, wait, std::forward<Look>(look), [this] { return input_requested(); });
    }
    // Until the transform reports its drain complete (at once when synchronous, whose drain ends
    // with the output calls), looking with `look`.
    template <std::invocable Look>
    WaitEnd wait_for_drain_complete(Clock& clock, const TransformWait& wait, Look&& look) {
        return wait_on_transform(clock, wait, std::forward<Look>(look),
                                 [this] { return !asynchronous() || requests_.drain_complete; });
    }

private:
    ComPtr<IMFMediaEventGenerator> events_;
    TransformRequests requests_;
};

}  // namespace tavrinel::platform::mf
