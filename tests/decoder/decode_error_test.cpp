#include <gtest/gtest.h>

#include "decoder/decode_error.hpp"
#include "decoder/opus_decode_error.hpp"

namespace tavrinel::decoder {
namespace {

TEST(DecodeError, KindsKeepTheirNumbersAndTexts) {
    struct Case {
        DecodeError error;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {DecodeError::unsupported(), 0, "unsupported decode configuration or output"},
        {DecodeError::no_backend(), 1, "no decode backend available"},
        {DecodeError::invalid_input(), 2, "invalid decode input"},
        {DecodeError::backend_failure(), 3, "decoder backend failure"},
        {DecodeError::closed(), 4, "decoder session closed"},
        {DecodeError::device_lost(), 5, "decoder device lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<int>(c.error.kind()), c.number);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

// What an error is (its kind and payload) decides equality and the text; the native code and the
// step only say where it came from.
TEST(DecodeError, TheCauseTravelsWithoutChangingWhatTheErrorIs) {
    const DecodeError plain = DecodeError::backend_failure();
    const DecodeError caused = plain.with_cause(-2147467259, "IMFTransform::ProcessOutput");
    EXPECT_EQ(caused, plain);
    EXPECT_EQ(caused.message(), plain.message());
    EXPECT_EQ(caused.native_code(), -2147467259);
    EXPECT_EQ(caused.step(), "IMFTransform::ProcessOutput");
    EXPECT_EQ(plain.native_code(), std::nullopt);
    EXPECT_TRUE(plain.step().empty());
    const DecodeError stepped = plain.at("MF_MT_FRAME_SIZE");
    EXPECT_EQ(stepped.native_code(), std::nullopt);
    EXPECT_EQ(stepped.step(), "MF_MT_FRAME_SIZE");
    EXPECT_NE(caused, DecodeError::device_lost().with_cause(-2147467259, "IMFTransform::ProcessOutput"));
}

TEST(DecodeError, OpusFailuresBecomeBackendFailureInvalidInputOrClosed) {
    using sw::opus::OpusError;
    struct Case {
        const char* name;
        OpusError error;
        DecodeError expected;
    };
    const Case cases[] = {
        {"Libopus", OpusError::libopus(-4, "corrupted stream"), DecodeError::backend_failure()},
        {"UnsupportedSampleFormat", OpusError::unsupported_sample_format(), DecodeError::invalid_input()},
        {"FormatMismatch", OpusError::format_mismatch(), DecodeError::invalid_input()},
        {"FrameSizeMismatch", OpusError::frame_size_mismatch(960, 7680, 4), DecodeError::invalid_input()},
        {"InvalidFrameDuration", OpusError::invalid_frame_duration(1, 7, 48000), DecodeError::invalid_input()},
        {"Closed", OpusError::closed(), DecodeError::closed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_error_from_opus(c.error), c.expected);
    }
}

}  // namespace
}  // namespace tavrinel::decoder
