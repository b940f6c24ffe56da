// Start codes and the NAL unit walk over Annex B bytes.

#include "codec/annex_b.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/bitstream_test_support.hpp"

namespace tavrinel::codec {
namespace {

using testing::hex;
using testing::hex_bytes;

// Only a code at the very first byte counts. The run 00 00 00 00 01 is refused although a 4-byte
// code begins at its second byte.
TEST(AnnexB, StartsWithAStartCodeOnlyAtOffsetZero) {
    struct Case {
        const char* name;
        const char* bytes;
        bool annex_b;
    };
    const Case cases[] = {
        {"3-byte code", "00 00 01 65 88", true},
        {"4-byte code", "00 00 00 01 65 88", true},
        {"extra zero before a 4-byte code", "00 00 00 00 01 65", false},
        {"byte before the code", "AA 00 00 01 65", false},
        {"bare 3-byte code", "00 00 01", true},
        {"two bytes", "00 00", false},
        {"empty", "", false},
        {"no code", "00 00 02 00 00 00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(starts_with_annex_b(hex_bytes(c.bytes)), c.annex_b);
    }
}

// A zero right before 00 00 01 widens the code to 4 bytes, and further zeros stay outside it. In
// 65 00 00 00 00 01 the short code starts at 3 and the zero at 2 joins it, so the offset is 2 and
// the length 4; the zero at 1 belongs to the data before.
TEST(AnnexB, FindsTheFirstCodeAndTakesALeadingZeroAsPartOfIt) {
    struct Case {
        const char* name;
        const char* bytes;
        std::size_t offset;
        std::size_t length;
    };
    const Case cases[] = {
        {"01 too early to end a code", "01 00 00 01", 1, 3},
        {"01 bytes that are not codes", "00 01 01 00 01 00 00 01 65", 5, 3},
        {"zero run before the code", "65 00 00 00 00 01", 2, 4},
        {"4-byte code after data", "65 00 00 00 01 41", 1, 4},
        {"3-byte code after data", "65 00 00 01 41", 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto code = find_start_code(hex_bytes(c.bytes));
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(code->offset, c.offset);
        EXPECT_EQ(code->length, c.length);
    }
    // Near misses: nothing at all, zeros without an end, 02 where 01 is needed, and a 01 after a
    // single zero.
    for (const char* none : {"", "00 00", "00 00 02 01", "01 01 01 00 01"}) {
        SCOPED_TRACE(none);
        EXPECT_FALSE(find_start_code(hex_bytes(none)).has_value());
    }
}

TEST(AnnexB, FindsACodeAtEveryOffsetOfALongBuffer) {
    // Zeros at every other byte and no code: a code planted anywhere is found, as a 4-byte code
    // when a zero stands before it.
    for (std::size_t at = 0; at + 3 <= 300; ++at) {
        std::vector<std::uint8_t> bytes(300);
        // Zeros at even offsets only, so the filler never has two in a row and cannot form a code
        // by itself.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 2 == 0 ? 0x00 : 0xA5;
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 1;
        const auto code = find_start_code(bytes);
        ASSERT_TRUE(code.has_value()) << "code at " << at;
        // An odd offset has a filler zero before it, an even one has 0xA5, and offset 0 has
        // nothing. A code planted at 5 is thus found at 4 with length 4, one planted at 4 is found
        // at 4 with length 3.
        const bool long_code = at > 0 && bytes[at - 1] == 0;
        EXPECT_EQ(code->offset, long_code ? at - 1 : at) << "code at " << at;
        EXPECT_EQ(code->length, long_code ? 4u : 3u) << "code at " << at;
    }
}

// A unit runs from the end of one code to the start of the next, and empty ones are skipped. In 00
// 00 01 65 00 00 00 00 01 41 the second code takes three of the four zeros, which leaves 65 00 as
// the first unit; zeros with no code after them stay in the last unit.
TEST(AnnexBNalIter, YieldsEveryNonEmptyUnitBetweenStartCodes) {
    struct Case {
        const char* name;
        const char* bytes;
        std::vector<std::string> units;
    };
    const Case cases[] = {
        {"one unit", "00 00 01 65 88", {"65 88"}},
        {"mixed codes",
         "00 00 00 01 67 AA 00 00 01 68 BB 00 00 00 01 65",
         {"67 AA", "68 BB", "65"}},
        {"bytes before the first code are no unit", "AA BB 00 00 01 41", {"41"}},
        {"back-to-back codes", "00 00 01 00 00 00 01 65", {"65"}},
        {"one trailing zero goes with the 4-byte code",
         "00 00 01 65 00 00 00 00 01 41",
         {"65 00", "41"}},
        {"zeros at the end stay", "00 00 01 65 00 00", {"65 00 00"}},
        {"bare code", "00 00 01", {}},
        {"no code", "65 88 00 00 02", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = hex_bytes(c.bytes);
        AnnexBNalIter units(bytes);
        std::vector<std::string> seen;
        while (const auto unit = units.next()) seen.push_back(hex(*unit));
        EXPECT_EQ(seen, c.units);
        // An iterator that has ended must stay ended when it is asked again.
        EXPECT_FALSE(units.next().has_value());
    }
}

}  // namespace
}  // namespace tavrinel::codec
