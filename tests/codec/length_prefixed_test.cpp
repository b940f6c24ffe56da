// Length-prefixed NAL units to Annex B.

#include "codec/length_prefixed.hpp"

#include <gtest/gtest.h>

#include "codec/bitstream_test_support.hpp"

namespace tavrinel::codec {
namespace {

using testing::hex;
using testing::hex_bytes;

TEST(LengthPrefixedToAnnexB, LengthSizesAndTruncation) {
    struct Case {
        const char* name;
        std::uint8_t length_size;
        const char* input;
        const char* annex_b;
    };
    // The 3-byte input is well formed, a length of 1 and then AA, so its empty result comes from
    // the length size alone. With size 0 read as 1, the last 00 is a complete length and yields a
    // bare start code. With size 2 the same trailing 00 is half a length and is ignored. A
    // truncated unit costs none of those before it.
    const Case cases[] = {
        {"2-byte lengths, stray byte at the end", 2, "00 01 AA 00", "00 00 00 01 AA"},
        {"3-byte lengths are refused", 3, "00 00 01 AA", ""},
        {"0 counts as 1, zero-length unit kept", 0, "01 AA 00", "00 00 00 01 AA 00 00 00 01"},
        {"1-byte lengths", 1, "01 AA 02 BB CC", "00 00 00 01 AA 00 00 00 01 BB CC"},
        {"truncated unit dropped, earlier kept", 4, "00 00 00 01 AA 00 00 00 05 BB",
         "00 00 00 01 AA"},
        {"above 4 counts as 4", 9, "00 00 00 01 AA", "00 00 00 01 AA"},
        {"shorter than one length field", 4, "00 00 01", ""},
        {"empty", 4, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(length_prefixed_to_annex_b(hex_bytes(c.input), c.length_size)),
                  hex(hex_bytes(c.annex_b)));
    }
}

}  // namespace
}  // namespace tavrinel::codec
