/*
 * Drives AdtsMuxer through success and refusal. Sample rate and channel count are judged once, in
 * create, while frame size is judged on each push_packet, which appends a 7-byte header and then
 * the payload to the caller's vector. The last test pins two error messages and needs no muxer.
 */
#include "container/adts/adts_muxer.hpp"

#include <gtest/gtest.h>

#include "support/framing_test_support.hpp"

namespace tavrinel::container::adts {
namespace {

using tavrinel::testing::hex;

TEST(AdtsMuxer, HeaderCarriesRateIndexChannelsAndFrameLength) {
    struct Case {
        std::uint32_t rate;
        std::uint8_t channels;
        std::size_t payload;
        const char* header;
    };
    // First row: the frame length is 7 + 100 = 107. Its bits 10 to 3 give 107 >> 3 = 13, the byte
    // 0D, and its low three bits, 3, sit at the top of the next byte: 3 << 5 | 1F = 7F.
    const Case cases[] = {
        {48000, 2, 100, "FF F1 4C 80 0D 7F FC"},
        {7350, 1, 0, "FF F1 70 40 00 FF FC"},    // index 12, frame length 7
        {44100, 7, 1, "FF F1 51 C0 01 1F FC"},   // channel bit 2 in byte 2
        {96000, 0, 8184, "FF F1 40 03 FF FF FC"},  // the largest frame, 8191 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto muxer = AdtsMuxer::create(c.rate, c.channels);
        ASSERT_TRUE(muxer);
        const std::vector<std::uint8_t> payload(c.payload, 0x5A);
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(muxer->push_packet(payload, out));
        ASSERT_EQ(out.size(), 7 + c.payload);
        EXPECT_EQ(hex(std::span(out).first(7)), c.header);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), out.begin() + 7));
    }
}

TEST(AdtsMuxer, RefusesWhatTheHeaderCannotCarry) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint8_t channels;
        AdtsError error;
    };
    const Case cases[] = {
        {"rate without an index", 44056, 2, AdtsError::unsupported_sample_rate(44056)},
        {"rate 0", 0, 2, AdtsError::unsupported_sample_rate(0)},
        // channel_configuration has 3 bits: 8 would be written as 0.
        {"8 channels", 48000, 8, AdtsError::unsupported_channels(8)},
        {"255 channels", 48000, 255, AdtsError::unsupported_channels(255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto muxer = AdtsMuxer::create(c.rate, c.channels);
        ASSERT_FALSE(muxer);
        EXPECT_EQ(muxer.error(), c.error);
    }
}

// 8185 payload bytes plus the 7-byte header make 8192, one more than 13 bits can hold. The output
// starts with three bytes so that a header written before the size check, or a cleared vector,
// would be noticed.
TEST(AdtsMuxer, PayloadPastThe13BitFrameLengthAppendsNothing) {
    const auto muxer = AdtsMuxer::create(44100, 2);
    ASSERT_TRUE(muxer);
    std::vector<std::uint8_t> out = {1, 2, 3};
    const auto pushed = muxer->push_packet(std::vector<std::uint8_t>(8185), out);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error(), AdtsError::frame_too_large(8192));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(AdtsError, TextsOfTheChannelAndInputLimitRefusals) {
    EXPECT_EQ(AdtsError::unsupported_channels(8).message(),
              "channel count 8 has no ADTS channel_configuration (max 7)");
    EXPECT_EQ(AdtsError::input_limit(67108865).message(),
              "67108865 unread bytes would exceed the ADTS reader's input limit; poll before "
              "pushing more");
}

}  // namespace
}  // namespace tavrinel::container::adts
