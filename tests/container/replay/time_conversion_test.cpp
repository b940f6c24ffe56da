// Nanosecond conversions: the exact rounding, the extremes of both ranges, and agreement with a
// plain 128-bit computation wherever that one cannot overflow.

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "container/replay/time_conversion.hpp"
#include "replay_test_support.hpp"

namespace tavrinel::container::replay {
namespace {

using testing::dec;

// These are the limits of the argument types: ts is a signed 64-bit count, num an unsigned 64-bit
// and den an unsigned 32-bit. kU64Max equals kU32Max * (2^32 + 1), which is why the "divisible"
// case below leaves no remainder.
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

TEST(TimeConversion, TimestampToNanosecondsRoundsDownAndSaturates) {
    struct Case {
        const char* name;
        std::int64_t ts;
        std::uint64_t num;
        std::uint32_t den;
        // Decimal text, because C++ has no 128-bit integer literal and the saturated results run
        // to 39 digits.
        std::string ns;
    };
    // The expected value is floor(ts * num * 10^9 / den). For -7 ticks of 1001/30000 that is
    // -233566666.67, floored to -233566667, where truncation would give ...666. In the huge cases
    // the product needs about 157 bits, yet dividing by a den near 2^32 brings it back to about
    // 125, so saturating on the product alone would be wrong. With den 1 nothing brings it back,
    // and the result is held at the 128-bit limit.
    const Case cases[] = {
        {"third", 1, 1, 3, "333333333"},
        {"minus a third rounds toward negative infinity", -1, 1, 3, "-333333334"},
        {"zero", 0, 7, 9, "0"},
        {"one second at 90 kHz", 90000, 1, 90000, "1000000000"},
        {"ntsc below zero", -7, 1001, 30000, "-233566667"},
        {"largest tick in seconds", kI64Max, 1, 1, "9223372036854775807000000000"},
        {"smallest tick in seconds", kI64Min, 1, 1, "-9223372036854775808000000000"},
        // The product leaves 128 bits but the quotient does not: still exact.
        {"huge product, divisible", kI64Max, kU64Max, kU32Max,
         "39614081266355540829331783679000000000"},
        {"huge product, remainder", kI64Max, kU64Max, kU32Max - 1,
         "39614081275578912872629010433000000000"},
        {"huge negative product, remainder", kI64Min, kU64Max, kU32Max - 1,
         "-39614081275578912876923977731000000002"},
        {"beyond 128 bits saturates high", kI64Max, kU64Max, 1, dec(kInt128Max)},
        {"beyond 128 bits saturates low", kI64Min, kU64Max, 1, dec(kInt128Min)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dec(ts_to_ns(c.ts, c.num, c.den)), c.ns);
    }
}

TEST(TimeConversion, NanosecondsToTimestampRoundsHalvesUpAndSaturates) {
    const Int128 max_seconds_ns = static_cast<Int128>(kI64Max) * kNanosPerSecond;
    const Int128 min_seconds_ns = static_cast<Int128>(kI64Min) * kNanosPerSecond;
    struct Case {
        const char* name;
        Int128 ns;
        std::uint64_t num;
        std::uint32_t den;
        std::int64_t ts;
    };
    // The expected value is floor(ns * den / (num * 10^9) + 1/2), held to the 64-bit range. At
    // 1/1000, 1,500,000 ns is 1.5 ticks and gives 2, while -1.5 gives -1, since halves go toward
    // positive infinity. That is also why half a tick below kI64Min still lands on it exactly, and
    // one nanosecond further has to saturate. With num at kU64Max and den 1, the largest count is
    // 9223372036.85 ticks, hence 9223372037.
    const Case cases[] = {
        {"half up", 1'500'000, 1, 1000, 2},
        {"negative half up", -1'500'000, 1, 1000, -1},
        {"just below half", 1'499'999, 1, 1000, 1},
        {"a third back", 333'333'333, 1, 3, 1},
        {"minus a third back", -333'333'334, 1, 3, -1},
        {"90 kHz keyframe in 48 kHz ticks", 1'000'000'000, 1, 48000, 48000},
        {"largest tick exactly", max_seconds_ns, 1, 1, kI64Max},
        {"half past the largest tick saturates", max_seconds_ns + 500'000'000, 1, 1, kI64Max},
        {"half below the smallest tick rounds up to it", min_seconds_ns - 500'000'000, 1, 1,
         kI64Min},
        {"beyond the smallest tick saturates", min_seconds_ns - 500'000'001, 1, 1, kI64Min},
        {"largest count, coarse ticks", kInt128Max, kU64Max, 1, 9223372037},
        {"smallest count, coarse ticks", kInt128Min, kU64Max, 1, -9223372037},
        {"largest count, fine ticks", kInt128Max, kU64Max, kU32Max, kI64Max},
        {"smallest count, fine ticks", kInt128Min, 1, kU32Max, kI64Min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ns_to_ts(c.ns, c.num, c.den), c.ts);
    }
}

TEST(TimeConversion, AgreesWithPlainArithmeticWhereItFits) {
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // themselves may differ between libraries.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::int64_t> any_ts(kI64Min, kI64Max);
    std::uniform_int_distribution<std::uint64_t> small_num(1, 1'000'000);
    std::uniform_int_distribution<std::uint32_t> any_den(1, kU32Max);
    for (int i = 0; i < 20000; ++i) {
        // The arithmetic shift spreads the timestamps over 40 magnitudes and keeps their sign;
        // unshifted, nearly all of them would be close to the 64-bit limits.
        const std::int64_t ts = any_ts(rng) >> (i % 40);
        const std::uint64_t num = small_num(rng);
        const std::uint32_t den = i % 3 == 0 ? any_den(rng) : any_den(rng) % 100'000 + 1;
        // |ts| * num * 10^9 < 2^63 * 2^20 * 2^30 fits.
        const Int128 plain_ns = floor_divide(static_cast<Int128>(ts) * num * kNanosPerSecond, den).quotient;
        ASSERT_EQ(dec(ts_to_ns(ts, num, den)), dec(plain_ns)) << ts << " " << num << "/" << den;

        // The shift brings many counts under the 2^93 bound checked below, and drops the link to a
        // whole tick so that rounding is really exercised.
        const Int128 ns = plain_ns >> (i % 64);
        const Int128 unit = static_cast<Int128>(num) * kNanosPerSecond;
        // ns * den < 2^93 * 2^32 fits once ns is below 2^93.
        if (ns > (static_cast<Int128>(1) << 93) || ns < -(static_cast<Int128>(1) << 93)) continue;
        // Adding half a unit before flooring rounds halves up. The half is exact because unit is a
        // multiple of 10^9 and so even.
        const Int128 plain_ts = floor_divide(ns * den + unit / 2, unit).quotient;
        const Int128 saturated =
            plain_ts > kI64Max ? kI64Max : (plain_ts < kI64Min ? kI64Min : plain_ts);
        ASSERT_EQ(dec(ns_to_ts(ns, num, den)), dec(saturated))
            << dec(ns) << " " << num << "/" << den;
    }
}

TEST(TimeConversion, CommonTimeBasesSurviveTheRoundTrip) {
    struct Base {
        std::uint64_t num;
        std::uint32_t den;
    };
    // A round trip holds because flooring loses less than 1 ns, which is under half a tick for the
    // coarser bases. At 1/10^9 a tick is exactly 1 ns and nothing is lost.
    const Base bases[] = {{1, 3},        {1, 90000}, {1, 48000},
                          {1001, 30000}, {1, 1},     {1, 1'000'000'000}};
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<std::int64_t> any_ts(kI64Min, kI64Max);
    for (const Base& base : bases) {
        for (int i = 0; i < 2000; ++i) {
            const std::int64_t ts = any_ts(rng) >> (i % 63);
            ASSERT_EQ(ns_to_ts(ts_to_ns(ts, base.num, base.den), base.num, base.den), ts)
                << ts << " at " << base.num << "/" << base.den;
        }
    }
}

TEST(TimeConversion, SaturatingDifferences) {
    // The plain 64-bit difference would overflow here, which is undefined for signed types.
    EXPECT_EQ(saturating_sub(kI64Max, std::int64_t{-1}), kI64Max);
    EXPECT_EQ(saturating_sub(kI64Min, std::int64_t{1}), kI64Min);
    EXPECT_EQ(saturating_sub(std::int64_t{5}, std::int64_t{7}), -2);
    EXPECT_EQ(dec(saturating_sub(kInt128Max, Int128{-1})), dec(kInt128Max));
    EXPECT_EQ(dec(saturating_sub(kInt128Min, Int128{1})), dec(kInt128Min));
    EXPECT_EQ(clamp_to_u64(-5), 0u);
    EXPECT_EQ(clamp_to_u64(kInt128Max), kU64Max);
}

}  // namespace
}  // namespace tavrinel::container::replay
