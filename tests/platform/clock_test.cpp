#include "platform/clock.hpp"

#include <gtest/gtest.h>

namespace tavrinel::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Only the lower bound is pinned: a sleep must never end early. How close it comes to the asked
// time is measured in bench/, not here.
TEST(SystemClock, IsMonotonicAndSleepsAtLeastTheAskedTime) {
    Clock& clock = system_clock();
    const nanoseconds start = clock.now();
    for (int i = 0; i < 5; ++i) {
        const nanoseconds before = clock.now();
        clock.sleep_for(milliseconds(4));
        const nanoseconds after = clock.now();
        EXPECT_GE(after - before, milliseconds(4));
    }
    EXPECT_GE(clock.now() - start, milliseconds(20));
    const nanoseconds before = clock.now();
    clock.sleep_for(nanoseconds(0));
    clock.sleep_for(nanoseconds(-5));
    EXPECT_GE(clock.now(), before);
}

}  // namespace
}  // namespace tavrinel::platform
