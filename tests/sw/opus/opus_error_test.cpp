/*
 * Pins the full text that OpusError::message() builds for errors from its factory functions,
 * including the numbers put into it.
 */
#include <gtest/gtest.h>

#include "sw/opus/opus_error.hpp"

namespace tavrinel::sw::opus {
namespace {

TEST(OpusError, Texts) {
    struct Case {
        OpusError error;
        const char* text;
    };
    // The numbers belong together: 960 samples x 2 channels x 4 bytes is 7680, and 7676 is one
    // float short. 48000 / 7 is not whole, hence the duration error.
    const Case cases[] = {
        {OpusError::libopus(-1, "invalid argument"), "libopus error -1: invalid argument"},
        {OpusError::unsupported_sample_format(),
         "unsupported sample format: tavrinel-sw-opus only accepts SampleFormat::F32"},
        {OpusError::format_mismatch(),
         "audio frame sample_rate/channels does not match the session's configuration"},
        {OpusError::frame_size_mismatch(960, 7680, 7676),
         "PCM frame size mismatch: session expects 960 samples/channel (7680 bytes), got 7676 "
         "bytes"},
        {OpusError::invalid_frame_duration(1, 7, 48000),
         "invalid frame duration: time_base 1/7 does not divide evenly into a whole sample count "
         "at "
         "48000 Hz"},
        {OpusError::closed(), "Opus session closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::sw::opus
