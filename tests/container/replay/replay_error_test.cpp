/*
 * Pins the exact message text of four ReplayError values, one per factory function, including the
 * order in which each message prints its numbers.
 */
#include <gtest/gtest.h>

#include "container/replay/replay_error.hpp"

namespace tavrinel::container::replay {
namespace {

TEST(ReplayError, Texts) {
    struct Case {
        ReplayError error;
        const char* text;
    };
    const Case cases[] = {
        {ReplayError::not_added(3), "stream 3 was not added to the replay ring"},
        {ReplayError::already_added(0), "stream 0 is already in the replay ring"},
        {ReplayError::degenerate_timebase(1, 0, 90000),
         "stream 1 has a degenerate timebase 0/90000"},
        // The refused dts first, then the newest one held.
        {ReplayError::dts_out_of_order(2, -5, 40),
         "stream 2: dts -5 after 40; packets must arrive in decode order"},
    };
    for (const Case& c : cases) {
        // The expected text labels a failure, which would otherwise not say which row of the table
        // it came from.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::replay
