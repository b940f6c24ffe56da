/*
 * Pins the exact message text of WebMMuxError values by building each through its factory function
 * and comparing message() with a literal, so any rewording must be made here too.
 */
#include <gtest/gtest.h>

#include "container/webm/webm_mux_error.hpp"

namespace tavrinel::container::webm {
namespace {

TEST(WebMMuxError, TextsCarryTheirNumbersInDecimal) {
    struct Case {
        WebMMuxError error;
        const char* text;
    };
    // 18446744073709551615 is 2^64 - 1, so a number narrowed to 32 bits or printed as signed would
    // show up as a mismatch.
    const Case cases[] = {
        {WebMMuxError::track_number_zero(), "WebM TrackNumber must be non-zero"},
        {WebMMuxError::duplicate_track_number(18446744073709551615u),
         "duplicate WebM TrackNumber 18446744073709551615"},
        {WebMMuxError::unregistered_track_number(7),
         "push_frame references unregistered TrackNumber 7"},
        {WebMMuxError::empty_lace(), "push_laced_frames requires at least one payload"},
        {WebMMuxError::too_many_laced_frames(257),
         "push_laced_frames got 257 payloads, more than the 256 EBML lacing supports"},
        {WebMMuxError::timecode_out_of_range(), "WebM frame timecode is more than 32768 units before 0 or out of range"},
        {WebMMuxError::zero_time_base(), "WebM track time base has a zero numerator or denominator"},
    };
    for (const Case& c : cases) {
        // Names the failing row; EXPECT_EQ does not stop the loop, so later rows still run.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::webm
