/*
 * Pins the exact message text of MpegAudioError values built through their factory functions,
 * including where each argument lands in the sentence; no reader or writer is involved.
 */
#include <gtest/gtest.h>

#include "container/mpeg_audio/mpeg_audio_error.hpp"

namespace tavrinel::container::mpeg_audio {
namespace {

TEST(MpegAudioError, Texts) {
    struct Case {
        MpegAudioError error;
        const char* text;
    };
    const Case cases[] = {
        {MpegAudioError::unsupported_bitrate(320),
         "bitrate 320 kbps has no Layer III bitrate index for this MPEG version"},
        {MpegAudioError::unsupported_sample_rate(44100),
         "sample rate 44100 has no sampling_rate_index for this MPEG version"},
        // The length given first, then the one the header calls for.
        {MpegAudioError::body_length_mismatch(412, 413),
         "frame body length 412 does not match the expected 413 bytes for this header"},
        {MpegAudioError::bad_header(), "bad MPEG audio frame sync or reserved header field"},
        {MpegAudioError::unsupported_layer(), "unsupported layer (only Layer III is implemented)"},
    };
    // The expected text doubles as the trace, so a failing row identifies itself without a name
    // field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::mpeg_audio
