// PES gathering within its bounds: one PES packet, and every PID's together (reserved room
// included). Payloads are handed over directly, megabytes at a time.

#include <gtest/gtest.h>

#include "container/mpegts/pes_gatherer.hpp"
#include "ts_test_support.hpp"

namespace tavrinel::container::mpegts {
namespace {

const Bytes8 kHeader = testing::hex_bytes("00 00 01 E0 00 00 80 80 05 21 00 01 1C 21");  // pts 3600
constexpr std::size_t kMiB = std::size_t{1} << 20;

// Adds `size` bytes to the PID's PES packet, a MiB at a time; the first failure.
Status<TsError> add_bytes(PesGatherer& gatherer, std::uint16_t pid, std::size_t size) {
    static const Bytes8 chunk(kMiB, 0x5A);
    for (std::size_t done = 0; done < size; done += kMiB) {
        const auto added = gatherer.add(pid, std::span(chunk).first(std::min(kMiB, size - done)));
        if (!added.ok()) return added;
    }
    return {};
}

TEST(PesGatherer, DropsAPesPacketLargerThanOneMayBe) {
    PesGatherer gatherer;
    ASSERT_TRUE(gatherer.start(0x100, true, kHeader).ok());
    const auto refused = add_bytes(gatherer, 0x100, PesGatherer::kMaxPesBytes);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), TsError::pes_too_large(PesGatherer::kMaxPesBytes));
    EXPECT_TRUE(add_bytes(gatherer, 0x100, 3).ok());  // the rest of it is passed over

    const auto next = gatherer.start(0x100, false, kHeader);  // nothing to complete
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(next.value());
    ASSERT_TRUE(add_bytes(gatherer, 0x100, 2).ok());
    const auto finished = gatherer.finish();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].payload.size(), 2u);
}

TEST(PesGatherer, BoundsWhatEveryPidHoldsTogether) {
    PesGatherer gatherer;
    constexpr std::size_t kLarge = 15 * kMiB;
    for (std::uint16_t pid = 0x100; pid < 0x104; ++pid) {
        ASSERT_TRUE(gatherer.start(pid, false, kHeader).ok());
        ASSERT_TRUE(add_bytes(gatherer, pid, kLarge).ok());
    }
    // Four PES packets of 15 MiB take all the room: a fifth cannot even start.
    const auto refused = gatherer.start(0x104, false, kHeader);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), TsError::pes_too_large(PesGatherer::kMaxGatheredBytes));

    // Completing them hands them out and makes room again.
    for (std::uint16_t pid = 0x100; pid < 0x104; ++pid) {
        const auto completed = gatherer.start(pid, false, kHeader);
        ASSERT_TRUE(completed.ok());
        ASSERT_TRUE(completed.value());
        EXPECT_EQ(completed.value()->payload.size(), kLarge);
    }
    ASSERT_TRUE(gatherer.start(0x104, false, kHeader).ok());
    ASSERT_TRUE(add_bytes(gatherer, 0x104, 10 * kMiB).ok());
    const auto finished = gatherer.finish();
    ASSERT_EQ(finished.size(), 5u);
    EXPECT_EQ(finished[4].pid, 0x104);
    EXPECT_EQ(finished[4].payload.size(), 10 * kMiB);
}

}  // namespace
}  // namespace tavrinel::container::mpegts
