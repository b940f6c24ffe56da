/*
 * Pins the exact wording of four ADTS errors, including the number each of three of them formats
 * into its text (a sample rate, a total frame size and a frequency index), so that a changed
 * message or a lost value shows up.
 */
#include <gtest/gtest.h>

#include "container/adts/adts_error.hpp"

namespace tavrinel::container::adts {
namespace {

TEST(AdtsError, Texts) {
    struct Case {
        AdtsError error;
        const char* text;
    };
    const Case cases[] = {
        {AdtsError::unsupported_sample_rate(44056),
         "sample rate 44056 has no ADTS sampling_frequency_index"},
        {AdtsError::frame_too_large(8192),
         "frame too large for the 13-bit ADTS length field: header + payload = 8192 bytes (max "
         "8191)"},
        {AdtsError::bad_sync(), "bad ADTS sync word"},
        {AdtsError::reserved_index(13), "reserved/unsupported sampling_frequency_index 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::adts
