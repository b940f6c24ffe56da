/*
 * Checks the message text of WavError values made by its factory functions. The tag passed to
 * unsupported_format_tag must appear in the text in decimal. The limit in the last message follows
 * from the RIFF size: 36 + 4294967258 is 0xFFFFFFFE, the largest even value in 32 bits.
 */
#include <gtest/gtest.h>

#include "container/wav/wav_error.hpp"

namespace tavrinel::container::wav {
namespace {

TEST(WavError, Texts) {
    struct Case {
        WavError error;
        const char* text;
    };
    const Case cases[] = {
        {WavError::not_riff(), "not a RIFF/WAVE container"},
        {WavError::missing_fmt(), "missing fmt chunk"},
        {WavError::truncated_fmt(), "truncated fmt chunk (need at least 16 bytes)"},
        {WavError::unsupported_format_tag(65534),
         "unsupported wFormatTag 65534 (only PCM=1 / IEEE float=3 supported)"},
        {WavError::data_too_large(),
         "WAV data would exceed 4294967258 bytes, the most the RIFF size field can describe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::wav
