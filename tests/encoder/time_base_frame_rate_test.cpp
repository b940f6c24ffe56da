#include "encoder/time_base_frame_rate.hpp"

#include <gtest/gtest.h>

namespace tavrinel::encoder {
namespace {

TEST(TimeBaseFrameRate, AFrameIntervalGivesItsInverseAndAClockTheAssumedRate) {
    struct Case {
        std::uint64_t num;
        std::uint32_t den;
        FrameRate rate;
        std::uint32_t whole;
    } const cases[] = {
        {1, 30, {30, 1}, 30},
        {1001, 30000, {30000, 1001}, 30},  // 29.97 rounds up for the level tables
        {2000, 60000, {30, 1}, 30},        // reduced
        {2, 1, {1, 2}, 1},                 // a frame every two seconds
        {1, 300, {300, 1}, 300},
        {1, 301, {60, 1}, 60},  // finer than 300 per second: a clock
        {1, 90000, {60, 1}, 60},
        {1, 1000, {60, 1}, 60},
        {0, 30, {60, 1}, 60},
        {1, 0, {60, 1}, 60},
        {std::uint64_t{1} << 40, 3, {60, 1}, 60},  // a denominator that does not fit
    };
    for (const Case& c : cases) {
        const FrameRate rate = frame_rate_of_time_base(c.num, c.den);
        EXPECT_EQ(rate, c.rate) << c.num << "/" << c.den;
        EXPECT_EQ(whole_frame_rate(rate), c.whole) << c.num << "/" << c.den;
    }
}

}  // namespace
}  // namespace tavrinel::encoder
