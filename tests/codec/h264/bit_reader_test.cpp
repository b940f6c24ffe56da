#include "codec/h264/bit_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/h264/nal_unit.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::codec::h264 {
namespace {

using tavrinel::testing::hex;
using tavrinel::testing::hex_bytes;

// Bits given as text, "0101...", packed most significant first and padded with zeros.
std::vector<std::uint8_t> bits(const std::string& text) {
    std::vector<std::uint8_t> out((text.size() + 7) / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '1') out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return out;
}

TEST(H264BitReader, ExpGolombCodes) {
    const struct {
        const char* bits;
        std::uint32_t value;
    } cases[] = {{"1", 0}, {"010", 1}, {"011", 2}, {"00100", 3},
                 {"0000000000000000000000000000000" "1" "1111111111111111111111111111111", 4294967294u}};
    for (const auto& c : cases) {
        const auto data = bits(c.bits);
        BitReader reader(data);
        const auto value = reader.read_ue();
        ASSERT_TRUE(value.ok()) << c.bits;
        EXPECT_EQ(*value, c.value) << c.bits;
        EXPECT_EQ(reader.position(), std::string(c.bits).size());
    }
}

TEST(H264BitReader, ThirtyTwoLeadingZerosAreOutOfRange) {
    const auto data = bits(std::string(32, '0') + "1" + std::string(40, '1'));
    BitReader reader(data);
    const auto value = reader.read_ue();
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), H264Error::ExpGolombOutOfRange);
    EXPECT_EQ(reader.position(), 32u);
}

TEST(H264BitReader, SignedCodesAlternate) {
    // ue 1, 2, 3, 4 and 0.
    const auto data = bits("010" "011" "00100" "00101" "1");
    BitReader reader(data);
    for (const std::int32_t expected : {1, -1, 2, -2, 0}) {
        const auto value = reader.read_se();
        ASSERT_TRUE(value.ok());
        EXPECT_EQ(*value, expected);
    }
}

TEST(H264BitReader, TruncationStopsAtTheEnd) {
    const auto data = hex_bytes("ff");
    BitReader reader(data);
    ASSERT_EQ(*reader.read_bits(3), 7u);
    const auto eight = reader.read_bits(8);
    ASSERT_FALSE(eight.ok());
    EXPECT_EQ(eight.error(), H264Error::Truncated);
    EXPECT_EQ(reader.position(), 8u);
    // Nothing to read costs nothing, even at the end.
    EXPECT_EQ(*reader.read_bits(0), 0u);
    EXPECT_EQ(reader.read_flag().error(), H264Error::Truncated);

    const auto zeros = hex_bytes("0000");
    BitReader short_code(zeros);
    EXPECT_EQ(short_code.read_ue().error(), H264Error::Truncated);
    EXPECT_EQ(short_code.position(), 16u);
    const auto cut_suffix = bits("00001111");  // four zeros, a one, and three of four bits
    BitReader suffix_reader(cut_suffix);
    EXPECT_EQ(suffix_reader.read_ue().error(), H264Error::Truncated);
    EXPECT_EQ(suffix_reader.position(), 8u);
}

TEST(H264BitReader, LongReadsKeepTheLastThirtyTwoBits) {
    const auto data = hex_bytes("ab 12 34 56 78 9a");
    BitReader reader(data);
    EXPECT_EQ(*reader.read_bits(40), 0x12345678u);
    EXPECT_EQ(*reader.read_bits(8), 0x9au);
}

TEST(H264BitReader, MoreRbspDataStopsAtTheStopBit) {
    const auto data = hex_bytes("a0 80 00");  // 101, then the stop bit at bit 8
    BitReader reader(data);
    EXPECT_TRUE(reader.more_rbsp_data());
    (void)reader.read_bits(8);
    EXPECT_FALSE(reader.more_rbsp_data());
    EXPECT_EQ(rbsp_stop_bit(data), 8u);
}

TEST(H264NalUnit, HeaderAndEmulationPrevention) {
    const struct {
        const char* unit;
        std::uint8_t nal_ref_idc;
        std::uint8_t type;
        NalKind kind;
        const char* payload;
    } cases[] = {
        {"67 00 00 03 01", 3, 7, NalKind::Sps, "00 00 01"},
        {"65 00 00 03 03", 3, 5, NalKind::IdrSlice, "00 00 03"},
        {"65 00 00 00 03 00 00 03", 3, 5, NalKind::IdrSlice, "00 00 00 00 00"},
        {"09", 0, 9, NalKind::AccessUnitDelimiter, ""},
        {"81 aa", 0, 1, NalKind::NonIdrSlice, "AA"},  // forbidden_zero_bit is not checked
        {"14", 0, 20, NalKind::Other, ""},
        {"03 00 00", 0, 3, NalKind::DataPartition, "00 00"},
        {"6c", 3, 12, NalKind::FillerData, ""},
    };
    for (const auto& c : cases) {
        const auto unit = parse_nal_unit(hex_bytes(c.unit));
        ASSERT_TRUE(unit.ok()) << c.unit;
        EXPECT_EQ(unit->nal_ref_idc, c.nal_ref_idc) << c.unit;
        EXPECT_EQ(unit->nal_unit_type, c.type) << c.unit;
        EXPECT_EQ(unit->kind, c.kind) << c.unit;
        EXPECT_EQ(hex(unit->payload), c.payload) << c.unit;
    }
    EXPECT_EQ(parse_nal_unit({}).error(), H264Error::Truncated);
}

std::vector<std::string> hex_units(const std::vector<std::span<const std::uint8_t>>& units) {
    std::vector<std::string> out;
    for (const auto unit : units) out.push_back(hex(unit));
    return out;
}

TEST(H264NalUnit, SplitsAnnexB) {
    const auto four = hex_bytes("00 00 00 01 67 aa 00 00 01 68 bb 00");
    EXPECT_EQ(hex_units(*split_annex_b(four)), (std::vector<std::string>{"67 AA", "68 BB"}));
    const auto empty_first = hex_bytes("00 00 01 00 00 01 65");
    EXPECT_EQ(hex_units(*split_annex_b(empty_first)), (std::vector<std::string>{"", "65"}));
    const auto leading = hex_bytes("ff 00 00 01 09 f0 00 00 00");
    EXPECT_EQ(hex_units(*split_annex_b(leading)), (std::vector<std::string>{"09 F0"}));
    for (const char* bad : {"", "00 00", "00 00 02 65", "01 02 03 04"}) {
        EXPECT_EQ(split_annex_b(hex_bytes(bad)).error(), H264Error::NoStartCode) << bad;
    }
}

TEST(H264NalUnit, SplitsLengthPrefixedUnits) {
    EXPECT_EQ(hex_units(*split_avcc(hex_bytes("00 00 00 02 65 88"), 4)),
              (std::vector<std::string>{"65 88"}));
    EXPECT_EQ(hex_units(*split_avcc(hex_bytes("02 65 88 00 01 41"), 1)),
              (std::vector<std::string>{"65 88", "", "41"}));
    EXPECT_TRUE(split_avcc({}, 4)->empty());
    EXPECT_EQ(split_avcc(hex_bytes("00 00 00 03 65 88"), 4).error(), H264Error::AvccLengthOverrun);
    EXPECT_EQ(split_avcc(hex_bytes("00 02 65 88 00"), 2).error(), H264Error::AvccLengthOverrun);
    EXPECT_EQ(split_avcc(hex_bytes("ff ff ff ff 65"), 4).error(), H264Error::AvccLengthOverrun);
    for (const std::uint8_t size : {std::uint8_t{0}, std::uint8_t{5}}) {
        EXPECT_EQ(split_avcc({}, size).error(), H264Error::InvalidAvccLengthSize);
    }
}

TEST(H264Error, EveryValueHasItsMessage) {
    EXPECT_EQ(message(H264Error::Truncated), "truncated H.264 bitstream data");
    EXPECT_EQ(message(H264Error::UnavailableNeighbour),
              "intra prediction mode requires an unavailable neighbouring macroblock");
    for (int value = 0; value <= static_cast<int>(H264Error::UnsupportedScalingMatrix); ++value) {
        EXPECT_FALSE(message(static_cast<H264Error>(value)).empty());
    }
}

}  // namespace
}  // namespace tavrinel::codec::h264
