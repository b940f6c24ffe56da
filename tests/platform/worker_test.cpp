// The worker every capture thread runs on: its start answer, what it does when the start fails,
// and the signal its opener waits on.

#include "platform/worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/test_clock.hpp"

namespace tavrinel::platform {
namespace {

// The error type the worker is instantiated with. The two factories are what the start itself
// reports: code 1 when the body throws or returns without an answer, code 2 when the limit passes.
// Both differ from the 7 a body answers with below, so the tests can tell who made the error.
struct TestError {
    int code = 0;
    static TestError backend_failure() { return {1}; }
    static TestError timed_out() { return {2}; }
    bool operator==(const TestError&) const = default;
};

using TestStart = WorkerStart<std::string, TestError>;

TEST(Worker, AnsweredStartRunsNamedUntilStopped) {
    auto seen = std::make_shared<std::string>();
    auto started = Worker::start<std::string, TestError>("tavrinel-camera", Apartment::Required,
                                                         [seen](TestStart& start) {
                                                             // The name is read inside the thread and sent back
                                                             // as the start's value, so the check below sees the
                                                             // name the thread really runs under.
                                                             start.answer(current_thread_name());
                                                             while (!start.stop_requested()) std::this_thread::yield();
                                                             *seen = "stopped";
                                                         });
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(started.value().value, "tavrinel-camera");
    started.value().worker->stop_and_join();
    // The body writes this after its loop has seen the stop request. The join orders that write
    // before this read, so the string needs no lock.
    EXPECT_EQ(*seen, "stopped");
    started.value().worker->stop_and_join();  // a second stop finds the thread ended
}

// However the start fails, the thread has ended, with everything its body held, when the start
// answers.
TEST(Worker, AFailedStartEndsTheThreadBeforeItAnswers) {
    struct Case {
        const char* name;
        void (*body)(TestStart&);
        TestError expected;
    };
    const Case cases[] = {
        {"an error answer", [](TestStart& s) { s.answer(Err(TestError{7})); }, TestError{7}},
        {"no answer", [](TestStart&) {}, TestError::backend_failure()},
        {"a fault before the answer", [](TestStart&) { throw std::runtime_error("fault"); },
         TestError::backend_failure()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = std::make_shared<int>(0);
        auto started = Worker::start<std::string, TestError>(
            "tavrinel-test", Apartment::Required, [held, body = c.body](TestStart& start) { body(start); });
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), c.expected);
        // The closure holds the second reference, so a count of 1 means it has been destroyed and
        // not merely that the thread has finished its work.
        EXPECT_EQ(held.use_count(), 1) << "the body is gone";
    }
}

// The body answers only after it is asked to stop, so its answer is bound to come after the limit.
// The start must still report the timeout and not the late string.
TEST(Worker, AStartNotAnsweredInTimeStopsAndJoinsTheThread) {
    tavrinel::testing::TestClock clock{{.start = std::chrono::nanoseconds(0)}};
    auto held = std::make_shared<int>(0);
    auto started = Worker::start<std::string, TestError>(
        "tavrinel-test", Apartment::Required,
        [held](TestStart& start) {
            while (!start.stop_requested()) std::this_thread::yield();
            start.answer(std::string("too late"));
        },
        StartLimit{&clock, std::chrono::milliseconds(20)});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), TestError::timed_out());
    // The clock started at zero, so its reading is the time waited and shows that the limit was
    // counted on this clock.
    EXPECT_GE(clock.now(), std::chrono::milliseconds(20));
    EXPECT_EQ(held.use_count(), 1);
}

TEST(Signal, BoundedWaits) {
    tavrinel::testing::TestClock clock{{.start = std::chrono::nanoseconds(0)}};
    Signal unset;
    EXPECT_FALSE(unset.wait_for(std::chrono::milliseconds(30), clock));
    EXPECT_GE(clock.now(), std::chrono::milliseconds(30));

    Signal set;
    set.set();
    // A signal already set answers at once, however long the limit.
    EXPECT_TRUE(set.wait_for(std::chrono::hours(1), clock));
    EXPECT_TRUE(set.is_set());

    // Set from another thread, it wakes a waiter on the system clock long before the limit.
    Signal later;
    std::thread setter([&] { later.set(); });
    EXPECT_TRUE(later.wait_for(std::chrono::hours(1)));
    // The thread refers to the local signal and must be joined before both go out of scope;
    // destroying a joinable std::thread ends the program.
    setter.join();
}

}  // namespace
}  // namespace tavrinel::platform
