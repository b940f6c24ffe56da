/*
 * Checks the exact bytes the EBML writing functions append to a vector. An n-byte VINT starts with
 * a marker bit that gives its length and leaves 7n bits for the value. The pattern with all value
 * bits set means an unknown size, so ordinary sizes have to avoid it. The element functions build
 * on this by writing an ID, a size and then the body.
 */
#include "container/webm/ebml_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tavrinel::container::webm {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

TEST(EbmlWriter, DataSizesTakeTheShortestVintThatIsNotUnknown) {
    struct Case {
        std::uint64_t size;
        Bytes8 written;
    };
    // One byte could hold 127, but as 0xFF that would read as unknown, so it moves to two bytes;
    // 16383 moves to three for the same reason. Sizes too large for eight bytes are held at 2^56 -
    // 2.
    const Case cases[] = {
        {0, {0x80}},
        {126, {0xFE}},
        {127, {0x40, 0x7F}},
        {16382, {0x7F, 0xFE}},
        {16383, {0x20, 0x3F, 0xFF}},
        {(std::uint64_t{1} << 56) - 2, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {std::numeric_limits<std::uint64_t>::max(),
         {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes8 out;
        write_ebml_size(out, c.size);
        EXPECT_EQ(out, c.written);
    }
}

TEST(EbmlWriter, IdsUnknownSizesAndSignedVints) {
    Bytes8 out;
    write_element_id(out, 0);
    write_element_id(out, 0xA3);
    write_element_id(out, 0x1A45DFA3);
    EXPECT_EQ(out, (Bytes8{0x00, 0xA3, 0x1A, 0x45, 0xDF, 0xA3}));

    struct Unknown {
        std::size_t n;
        Bytes8 written;
    };
    // The requested width is held to 1 through 8 bytes, so 0 writes one byte and 9 writes eight.
    for (const Unknown& c :
         {Unknown{0, {0xFF}}, Unknown{1, {0xFF}}, Unknown{4, {0x1F, 0xFF, 0xFF, 0xFF}},
          Unknown{9, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}) {
        SCOPED_TRACE(c.n);
        Bytes8 u;
        write_unknown_size(u, c.n);
        EXPECT_EQ(u, c.written);
    }

    struct Signed {
        std::int64_t value;
        Bytes8 written;
    };
    // A signed value is stored with a bias of 2^(7n-1) - 1 added. In one byte the bias is 63, so
    // -10 becomes 53 and, with the marker, 0xB5. 64 would become 127, the reserved pattern, so it
    // takes two bytes.
    const Signed cases[] = {
        {-10, {0xB5}},
        {0, {0xBF}},
        {63, {0xFE}},
        {-63, {0x80}},
        {64, {0x60, 0x3F}},  // 64 + 8191
        {-8191, {0x40, 0x00}},
        {8192, {0x30, 0x1F, 0xFF}},
        {std::numeric_limits<std::int64_t>::max(),
         {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},  // held at the 8-byte range
    };
    for (const Signed& c : cases) {
        SCOPED_TRACE(c.value);
        Bytes8 s;
        write_signed_vint(s, c.value);
        EXPECT_EQ(s, c.written);
    }
}

TEST(EbmlWriter, ElementsCarryTheirSizes) {
    Bytes8 out;
    write_uint_element(out, 0xE7, 0);
    write_uint_element(out, 0x2AD7B1, 1'000'000);
    write_float_element(out, 0xB5, 8000.0);
    write_string_element(out, 0x86, "V_VP9");
    write_bytes_element(out, 0x63A2, {});
    // Integers use the fewest bytes, with at least one even for 0; 1,000,000 takes three. The
    // float is written as an 8-byte big-endian double, and an empty body still gets a size of 0
    // (0x80).
    EXPECT_EQ(out, (Bytes8{0xE7, 0x81, 0x00, 0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40,
                           0xB5, 0x88, 0x40, 0xBF, 0x40, 0,    0,    0,    0,    0,
                           0x86, 0x85, 'V',  '_',  'V',  'P',  '9',  0x63, 0xA2, 0x80}));
}

}  // namespace
}  // namespace tavrinel::container::webm
