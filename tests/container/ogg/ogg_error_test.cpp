/*
 * Compares Ogg error messages with literal strings, checking that the arguments given to the
 * factories appear in the text. Some inputs sit at limits: the largest 32-bit checksum must print
 * as unsigned, and 65025 is one byte more than 255 segments can hold for a finished packet (254 *
 * 255 + 254 = 65024). The expected text doubles as the trace of a failing case.
 */
#include <gtest/gtest.h>

#include "container/ogg/ogg_error.hpp"

namespace tavrinel::container::ogg {
namespace {

TEST(OggError, Texts) {
    struct Case {
        OggError error;
        const char* text;
    };
    const Case cases[] = {
        {OggError::bad_capture_pattern(), "bad Ogg capture pattern (expected \"OggS\")"},
        {OggError::unsupported_version(1), "unsupported Ogg page version 1 (only 0 is defined)"},
        {OggError::crc_mismatch(4294967295u, 0),
         "Ogg page CRC mismatch: header claims 4294967295, computed 0"},
        {OggError::continuation_mismatch(true),
         "Ogg page continuation flag (true) doesn't match buffered partial-packet state"},
        {OggError::packet_too_large(65025),
         "packet of 65025 bytes doesn't fit in a single Ogg page (max 65024 bytes; multi-page "
         "splitting not yet implemented)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::ogg
