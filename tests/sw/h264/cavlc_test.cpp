#include "sw/h264/cavlc.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "sw/h264/cavlc_tables.hpp"

namespace tavrinel::sw::h264 {
namespace {

using codec::h264::BitReader;
using codec::h264::H264Error;

std::vector<std::uint8_t> bits(const std::string& text) {
    std::vector<std::uint8_t> out((text.size() + 7) / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '1') out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return out;
}

// A code table is prefix-free within each class it is searched by (coeff_token tables whole,
// total_zeros by TotalCoeff, run_before by zerosLeft), and no two entries of a class share values.
void expect_prefix_free(std::span<const VlcCode> table, bool by_class, const char* name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (std::size_t j = 0; j < table.size(); ++j) {
            if (i == j || (by_class && table[i].second != table[j].second)) continue;
            const std::string a = table[i].bits;
            const std::string b = table[j].bits;
            EXPECT_FALSE(b.compare(0, a.size(), a) == 0) << name << ": " << a << " begins " << b;
            EXPECT_FALSE(table[i].first == table[j].first && table[i].second == table[j].second) << name;
        }
    }
}

TEST(H264CavlcTables, CountsAndPrefixFreedom) {
    EXPECT_EQ(kCoeffTokenNc0.size(), 62u);
    EXPECT_EQ(kCoeffTokenNc2.size(), 62u);
    EXPECT_EQ(kCoeffTokenNc4.size(), 62u);
    EXPECT_EQ(kCoeffTokenChromaDc.size(), 14u);
    EXPECT_EQ(kTotalZeros4x4.size(), 135u);
    EXPECT_EQ(kTotalZerosChromaDc.size(), 9u);
    EXPECT_EQ(kRunBefore.size(), 42u);
    const auto longest = [](std::span<const VlcCode> table) {
        std::size_t length = 0;
        for (const auto& code : table) length = std::max(length, std::strlen(code.bits));
        return length;
    };
    EXPECT_EQ(longest(kCoeffTokenNc0), 16u);
    EXPECT_EQ(longest(kCoeffTokenNc2), 14u);
    EXPECT_EQ(longest(kCoeffTokenNc4), 10u);
    expect_prefix_free(kCoeffTokenNc0, false, "coeff_token 0 <= nC < 2");
    expect_prefix_free(kCoeffTokenNc2, false, "coeff_token 2 <= nC < 4");
    expect_prefix_free(kCoeffTokenNc4, false, "coeff_token 4 <= nC < 8");
    expect_prefix_free(kCoeffTokenChromaDc, false, "coeff_token chroma DC");
    expect_prefix_free(kTotalZeros4x4, true, "total_zeros");
    expect_prefix_free(kTotalZerosChromaDc, true, "total_zeros chroma DC");
    expect_prefix_free(kRunBefore, true, "run_before");
    // Every TotalCoeff of a 4x4 block has a code for each possible total_zeros, 0 to 16 - TotalCoeff.
    for (unsigned total = 1; total <= 15; ++total) {
        unsigned count = 0;
        for (const auto& code : kTotalZeros4x4) count += code.second == total && code.first <= 16 - total;
        EXPECT_EQ(count, 17 - total) << total;
    }
    // Each coeff_token table holds every TotalCoeff and TrailingOnes pair exactly once.
    for (const auto* table : {&kCoeffTokenNc0, &kCoeffTokenNc2, &kCoeffTokenNc4}) {
        for (unsigned total = 0; total <= 16; ++total) {
            for (unsigned ones = 0; ones <= std::min(total, 3u); ++ones) {
                unsigned found = 0;
                for (const auto& code : *table) found += code.first == total && code.second == ones;
                EXPECT_EQ(found, 1u) << total << " " << ones;
            }
        }
    }
}

TEST(H264Cavlc, SmallBlocks) {
    const auto empty = bits("1");
    BitReader empty_reader(empty);
    const auto none = read_residual_block(empty_reader, 0, 0);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->total_coeff, 0);
    EXPECT_EQ(empty_reader.position(), 1u);

    // coeff_token 01 (one trailing one), its sign 1, total_zeros 1 (none).
    const auto minus_one = bits("01" "1" "1");
    for (const unsigned start : {0u, 1u}) {
        BitReader reader(minus_one);
        const auto block = read_residual_block(reader, 0, start);
        ASSERT_TRUE(block.ok());
        CavlcBlock expected;
        expected.total_coeff = 1;
        expected.coefficients[start == 0 ? 0 : 1] = -1;
        EXPECT_EQ(*block, expected) << start;
    }
}

TEST(H264Cavlc, FixedLengthTokens) {
    const auto empty = bits("000011");
    BitReader reader(empty);
    EXPECT_EQ(read_residual_block(reader, 9, 0)->total_coeff, 0);
    // 16 coefficients do not fit a block of 15.
    const auto sixteen = bits("111111");
    BitReader too_many(sixteen);
    EXPECT_EQ(read_residual_block(too_many, 9, 1).error(), H264Error::InvalidCavlcCodeword);
    // More trailing ones than coefficients is no code word of the table.
    for (const char* code : {"000010", "000111"}) {
        const auto data = bits(std::string(code) + "11111111");
        BitReader invalid(data);
        EXPECT_EQ(read_residual_block(invalid, 16, 0).error(), H264Error::InvalidCavlcCodeword) << code;
    }
}

TEST(H264Cavlc, CodeWordFailures) {
    // TotalCoeff 1 in a block of 15 with total_zeros 15 puts it past the end.
    const auto past_end = bits("01" "0" "000000001");
    BitReader reader(past_end);
    EXPECT_EQ(read_residual_block(reader, 0, 1).error(), H264Error::InvalidCavlcCodeword);
    // Twenty zero bits match no run_before code of the class above 6.
    const auto zeros = bits(std::string(24, '0'));
    BitReader run_reader(zeros);
    EXPECT_EQ(read_run_before(run_reader, Levels{1, 1}, 2, 10, 16).error(), H264Error::InvalidCavlcCodeword);
    // ...and fewer than twenty before the end of the data are a cut block.
    const auto few = bits(std::string(8, '0'));
    BitReader cut(few);
    EXPECT_EQ(read_run_before(cut, Levels{1, 1}, 2, 10, 16).error(), H264Error::Truncated);
    // A run longer than the zeros left: run_before 14 where 7 are left.
    const auto long_run = bits("00000000001");
    BitReader long_reader(long_run);
    EXPECT_EQ(read_run_before(long_reader, Levels{1, 1}, 2, 7, 16).error(), H264Error::InvalidCavlcCodeword);
}

TEST(H264Cavlc, Levels) {
    // level_prefix 15 with suffixLength 0: a 12-bit suffix, and 15 added: levelCode 15 + 5 + 15 +
    // 2 (first level after fewer than three trailing ones) = 37, levelVal -19.
    const auto escape = bits(std::string(15, '0') + "1" + "000000000101");
    BitReader reader(escape);
    const auto levels = read_levels(reader, 1, 0);
    ASSERT_TRUE(levels.ok());
    EXPECT_EQ((*levels)[0], -19);
    EXPECT_EQ(reader.position(), 28u);
    // A prefix so long that its escape leaves 64 bits.
    const auto huge = bits(std::string(70, '0') + "1" + std::string(80, '0'));
    BitReader huge_reader(huge);
    EXPECT_EQ(read_levels(huge_reader, 1, 0).error(), H264Error::FieldOverflow);
    // Trailing ones can never outnumber the levels.
    const auto any = bits("1111");
    BitReader ones(any);
    EXPECT_EQ(read_levels(ones, 1, 2).error(), H264Error::InvalidCavlcCodeword);
}

TEST(H264Cavlc, ChromaDcBlocks) {
    // TotalCoeff 4 reads no total_zeros. 0000000: TotalCoeff 4, TrailingOnes 3; signs 010; the
    // fourth level "1": levelCode 0, levelVal 1 (no +2 after three trailing ones).
    const auto four = bits("0000000" "010" "1");
    BitReader reader(four);
    const auto dc = read_chroma_dc_residual(reader);
    ASSERT_TRUE(dc.ok());
    // Decoding order is highest frequency first: levels 1, -1, 1, 1 at indices 3, 2, 1, 0.
    EXPECT_EQ(*dc, (std::array<std::int32_t, 4>{1, 1, -1, 1}));
    EXPECT_EQ(reader.position(), 11u);
}

TEST(H264Cavlc, PcmNeighboursCountSixteen) {
    IntraPicturePlanes planes(2, 2);
    planes.counts[0].pcm = 1;
    planes.counts[1].luma[10] = 4;  // block (0, 3) of the macroblock above
    const MacroblockPosition right{1, 1, 0};
    EXPECT_EQ(predict_coeff_count(planes, right, 0), 16);
    const MacroblockPosition below_right{3, 1, 1};
    planes.counts[2].luma[5] = 7;  // block (3, 0) of the macroblock to the left
    EXPECT_EQ(predict_coeff_count(planes, below_right, 0), (7 + 4 + 1) / 2);
    EXPECT_EQ(predict_coeff_count(planes, MacroblockPosition{0, 0, 0}, 0), 0);
    const MacroblockPosition below{2, 0, 1};
    EXPECT_EQ(predict_chroma_coeff_count(planes, below, false, 0, 0), 16);
}

}  // namespace
}  // namespace tavrinel::sw::h264
