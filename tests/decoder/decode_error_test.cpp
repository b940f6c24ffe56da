#include <gtest/gtest.h>

#include "decoder/decode_error.hpp"

namespace tavrinel::decoder {
namespace {

TEST(DecodeError, KindsKeepTheirNumbersAndTexts) {
    struct Case {
        DecodeError error;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {DecodeError::Unsupported, 0, "unsupported decode configuration or output"},
        {DecodeError::NoBackend, 1, "no decode backend available"},
        {DecodeError::InvalidInput, 2, "invalid decode input"},
        {DecodeError::BackendFailure, 3, "decoder backend failure"},
        {DecodeError::Closed, 4, "decoder session closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<int>(c.error), c.number);
        EXPECT_EQ(message(c.error), c.text);
    }
}

TEST(DecodeError, OpusFailuresBecomeBackendFailureInvalidInputOrClosed) {
    using sw::opus::OpusError;
    struct Case {
        const char* name;
        OpusError error;
        DecodeError expected;
    };
    const Case cases[] = {
        {"Libopus", OpusError::libopus(-4, "corrupted stream"), DecodeError::BackendFailure},
        {"UnsupportedSampleFormat", OpusError::unsupported_sample_format(),
         DecodeError::InvalidInput},
        {"FormatMismatch", OpusError::format_mismatch(), DecodeError::InvalidInput},
        {"FrameSizeMismatch", OpusError::frame_size_mismatch(960, 7680, 4),
         DecodeError::InvalidInput},
        {"InvalidFrameDuration", OpusError::invalid_frame_duration(1, 7, 48000),
         DecodeError::InvalidInput},
        {"Closed", OpusError::closed(), DecodeError::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_error_from_opus(c.error), c.expected);
    }
}

}  // namespace
}  // namespace tavrinel::decoder
