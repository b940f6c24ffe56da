// Timestamps into and out of Media Foundation's 100 ns units.

#include <gtest/gtest.h>

#include <limits>

#include "platform/mf/mf_time.hpp"

namespace tavrinel::platform::mf {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(MfTime, IntoMediaFoundationTruncatesTowardZero) {
    const TimeBase ntsc{1001, 30000};
    EXPECT_EQ(to_mf_time(1, TimeBase{1, 30}), 333333);
    EXPECT_EQ(to_mf_time(-1, TimeBase{1, 30}), -333333);
    EXPECT_EQ(to_mf_time(3, ntsc), 1001000);
    EXPECT_EQ(to_mf_time(1, ntsc), 333666);  // 333666.6 truncated
    EXPECT_EQ(to_mf_time(kMax, TimeBase{1, 1}), std::nullopt);
    EXPECT_EQ(to_mf_time(5, TimeBase{1, 0}), std::nullopt);
}

TEST(MfTime, ASampleDurationIsAtLeastOneUnit) {
    EXPECT_EQ(to_mf_duration(1, TimeBase{1, 30}), 333333);
    EXPECT_EQ(to_mf_duration(0, TimeBase{1, 30}), 1);
    EXPECT_EQ(to_mf_duration(-4, TimeBase{1, 30}), 1);
    EXPECT_EQ(to_mf_duration(1, TimeBase{1, 100'000'000}), 1);  // 0.1 truncated
    EXPECT_EQ(to_mf_duration(kMax, TimeBase{1, 1}), 1);          // does not fit
    EXPECT_EQ(to_mf_duration(1, TimeBase{1, 0}), 1);
}

TEST(MfTime, OutOfMediaFoundationRoundsHalvesAwayFromZero) {
    EXPECT_EQ(from_mf_time(333333, TimeBase{1, 30}), 1);
    EXPECT_EQ(from_mf_time(500000, TimeBase{1, 10}), 1);     // 0.5 -> 1
    EXPECT_EQ(from_mf_time(-500000, TimeBase{1, 10}), -1);   // -0.5 -> -1
    EXPECT_EQ(from_mf_time(499999, TimeBase{1, 10}), 0);
    EXPECT_EQ(from_mf_time(kMax, TimeBase{1, 0xFFFFFFFFu}), std::nullopt);  // does not fit
    EXPECT_EQ(from_mf_time(100, TimeBase{0, 30}), std::nullopt);
    EXPECT_EQ(from_mf_time(100, TimeBase{1, 0}), std::nullopt);
}

}  // namespace
}  // namespace tavrinel::platform::mf
