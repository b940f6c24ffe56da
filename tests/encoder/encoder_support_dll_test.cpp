// The encoder support probe's export through the shared library, as a host calls it. Under wine:
// the real Media Foundation (no video encoder transform), wine's Direct3D 11, no vendor runtime.
// On Linux: the bare stand-in, where no device is made.

#include <gtest/gtest.h>

#include <vector>

#include "tavrinel/tavrinel.h"

namespace {

std::vector<TavrinelEncoderSupport> probe(std::uint32_t codec, std::uint32_t width = 64, std::uint32_t height = 64) {
    TavrinelEncoderSupport* entries = nullptr;
    std::size_t count = 99;
    EXPECT_EQ(tavrinel_encoder_support_at(codec, width, height, &entries, &count), 0);
    std::vector<TavrinelEncoderSupport> out(entries, entries + count);
    tavrinel_encoder_support_free(entries, count);
    return out;
}

TEST(EncoderSupportThroughTheLibrary, ChecksItsArgumentsAndHandsOutNothingOnFailure) {
    TavrinelEncoderSupport* entries = reinterpret_cast<TavrinelEncoderSupport*>(1);
    std::size_t count = 7;
    EXPECT_EQ(tavrinel_encoder_support_at(0, 64, 64, nullptr, &count), 1);
    EXPECT_EQ(tavrinel_encoder_support_at(0, 64, 64, &entries, nullptr), 1);
    EXPECT_EQ(tavrinel_encoder_support_at(0, 0, 64, &entries, &count), 5);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0u);
    entries = reinterpret_cast<TavrinelEncoderSupport*>(1);
    EXPECT_EQ(tavrinel_encoder_support_at(5, 64, 0, &entries, &count), 5);
    EXPECT_EQ(entries, nullptr);
}

TEST(EncoderSupportThroughTheLibrary, ANullOutPointerStillLeavesTheOtherEmpty) {
    // The host may read every out it gave after any failure, the NULL-argument one included.
    TavrinelEncoderSupport* entries = reinterpret_cast<TavrinelEncoderSupport*>(1);
    EXPECT_EQ(tavrinel_encoder_support_at(0, 64, 64, &entries, nullptr), 1);
    EXPECT_EQ(entries, nullptr);
    std::size_t count = 77;
    EXPECT_EQ(tavrinel_encoder_support_at(0, 64, 64, nullptr, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(tavrinel_encoder_support_at(0, 64, 64, nullptr, nullptr), 1);
}

TEST(EncoderSupportThroughTheLibrary, OpusIsOneEntryWhateverTheHighBytesOfTheCodec) {
    for (const std::uint32_t codec : {5u, 261u}) {
        const auto entries = probe(codec, 1, 1);
        ASSERT_EQ(entries.size(), 1u) << codec;
        EXPECT_EQ(entries[0].backend, 5u);
        EXPECT_EQ(entries[0].status, 0u);
        EXPECT_EQ(entries[0].path, 5u);
    }
}

TEST(EncoderSupportThroughTheLibrary, Av1WithoutVendorRuntimesHasTheSoftwareEncoderOnly) {
    const auto entries = probe(2);
    ASSERT_EQ(entries.size(), 6u);
    const std::uint32_t order[] = {0, 1, 2, 4, 5, 3};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(entries[i].backend, order[i]) << i;
    // Without their runtimes the vendors' opens fail (2) or find nothing to open (1).
    for (std::size_t i : {1, 2, 3}) {
        EXPECT_NE(entries[i].status, 0u) << "backend " << entries[i].backend;
        EXPECT_EQ(entries[i].path, 0u);
    }
    EXPECT_EQ(entries[4].status, 0u);
    EXPECT_EQ(entries[4].path, 5u);
    EXPECT_EQ(entries[5].status, 1u);
}

TEST(EncoderSupportThroughTheLibrary, ACodecThatNamesNothingIsUnavailableEverywhere) {
    // 19 is one past the last codec; only the low byte of 0x113 counts, and it is 19 too.
    for (const std::uint32_t codec : {19u, 255u, 0x113u}) {
        const auto entries = probe(codec);
        ASSERT_EQ(entries.size(), 6u) << codec;
        const std::uint32_t order[] = {0, 1, 2, 4, 5, 3};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(entries[i].backend, order[i]) << codec;
            EXPECT_EQ(entries[i].status, 1u) << codec << " backend " << entries[i].backend;
            EXPECT_EQ(entries[i].path, 0u);
        }
    }
}

TEST(EncoderSupportThroughTheLibrary, H264HasNoSoftwareEncoder) {
    const auto entries = probe(0);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[4].status, 1u);
    EXPECT_EQ(entries[4].path, 0u);
    if (entries[0].status == 0) {
        EXPECT_EQ(entries[0].path, 3u);
    }
}

}  // namespace
