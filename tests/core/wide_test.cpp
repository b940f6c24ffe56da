/*
 * Runs floor_divide over a table of 128-bit dividends and positive divisors, comparing quotient
 * and remainder together.
 */
#include "core/wide.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tavrinel {
namespace {

TEST(FloorDivide, RoundsTowardNegativeInfinityWithARemainderBelowTheDivisor) {
    struct Case {
        const char* name;
        Int128 dividend;
        Int128 divisor;
        FloorDivision expected;
    };
    const Int128 i64_min = std::numeric_limits<std::int64_t>::min();
    // Truncation would give -13 / 4 = -3 rest -1; the floor is -4 rest 3. In the last row 2^63 is
    // 2^31 divisors and 2^31 over, so the quotient is -2^31 - 1 and the rest 2^32 - 1 - 2^31 =
    // 2147483647.
    const Case cases[] = {
        {"exact", 12, 4, {3, 0}},
        {"positive with a rest", 13, 4, {3, 1}},
        {"negative with a rest", -13, 4, {-4, 3}},
        {"negative and exact", -12, 4, {-3, 0}},
        {"just below zero", -1, 1'000'000'000, {-1, 999'999'999}},
        {"smallest dividend", kInt128Min, 3, {kInt128Min / 3 - 1, 1}},
        {"smallest dividend by itself", kInt128Min, kInt128Max, {-2, kInt128Max - 1}},
        {"largest dividend", kInt128Max, 2, {kInt128Max / 2, 1}},
        {"64-bit minimum by a 32-bit divisor", i64_min, 0xFFFFFFFF, {-2147483649, 2147483647}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FloorDivision d = floor_divide(c.dividend, c.divisor);
        EXPECT_TRUE(d == c.expected);
    }
}

}  // namespace
}  // namespace tavrinel
