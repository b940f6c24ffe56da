// Float samples to the 16-bit PCM the AAC encoder transform takes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "encoder/mf/mf_aac_encoder.hpp"

namespace tavrinel::encoder::mf {
namespace {

TEST(F32ToS16, ClampsScalesAndRoundsHalvesAwayFromZero) {
    struct Case {
        float in;
        std::int16_t out;
    };
    for (const Case c : {Case{0.0f, 0}, Case{1.5f, 32767}, Case{-2.0f, -32767}, Case{0.5f, 16384}, Case{-0.5f, -16384},
                         Case{1.0f, 32767}, Case{-1.0f, -32767},
                         // NaN has no value to scale: it becomes silence instead of undefined behaviour.
                         Case{std::numeric_limits<float>::quiet_NaN(), 0},
                         Case{std::numeric_limits<float>::infinity(), 32767},
                         Case{-std::numeric_limits<float>::infinity(), -32767}}) {
        EXPECT_EQ(f32_to_s16(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace tavrinel::encoder::mf
