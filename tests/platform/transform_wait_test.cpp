// The bounded wait on an asynchronous transform: the two orders of look, limit check and sleep
// the decoders and encoders use, against a clock that only moves when slept on.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/mf/transform_events.hpp"
#include "support/test_clock.hpp"

namespace tavrinel::platform::mf {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(TransformWait, LooksInTheOrderItIsToldAndStopsAtTheLimit) {
    struct Case {
        const char* name;
        bool look_first;
        bool look_after_sleep;
        std::vector<milliseconds> looks;  // clock time of each look, from the start
    };
    const Case cases[] = {
        // The encoders': one last look follows the sleep that passes the limit.
        {"after sleep", false, true, {milliseconds(1), milliseconds(2), milliseconds(3), milliseconds(4)}},
        {"first, then after sleep", true, true,
         {milliseconds(0), milliseconds(1), milliseconds(2), milliseconds(3), milliseconds(4)}},
        // The decoders': the wait ends at the limit without looking after the last sleep.
        {"before sleep", false, false, {milliseconds(0), milliseconds(1), milliseconds(2), milliseconds(3)}},
    };
    for (const Case& c : cases) {
        tavrinel::testing::TestClock clock{{.start = std::chrono::seconds(7)}};
        const nanoseconds start = clock.now();
        std::vector<milliseconds> looks;
        const TransformWait wait{
            .limit = milliseconds(3), .look_first = c.look_first, .look_after_sleep = c.look_after_sleep};
        const WaitEnd end = wait_on_transform(
            clock, wait,
            [&] {
                looks.push_back(std::chrono::duration_cast<milliseconds>(clock.now() - start));
                return true;
            },
            [] { return false; });
        EXPECT_EQ(end, WaitEnd::TimedOut) << c.name;
        EXPECT_EQ(looks, c.looks) << c.name;
    }
}

TEST(TransformWait, EndsReadyOrFailedAtTheLookThatSaysSo) {
    for (const bool after_sleep : {false, true}) {
        tavrinel::testing::TestClock clock{{.start = std::chrono::seconds(7)}};
        int looks = 0;
        const TransformWait wait{.limit = milliseconds(500), .look_after_sleep = after_sleep};
        EXPECT_EQ(wait_on_transform(clock, wait, [&] { return ++looks > 0; }, [&] { return looks == 2; }), WaitEnd::Ready);
        EXPECT_EQ(looks, 2);
        looks = 0;
        EXPECT_EQ(wait_on_transform(clock, wait, [&] { return ++looks < 3; }, [] { return false; }), WaitEnd::Failed);
        EXPECT_EQ(looks, 3);
        // Already ready: no look, no sleep.
        const nanoseconds before = clock.now();
        EXPECT_EQ(wait_on_transform(clock, wait, [] { return false; }, [] { return true; }), WaitEnd::Ready);
        EXPECT_EQ(clock.now(), before);
    }
}

}  // namespace
}  // namespace tavrinel::platform::mf
