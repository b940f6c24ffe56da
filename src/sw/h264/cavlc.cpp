/*
 * Decodes H.264 CAVLC residual blocks from a bit reader and predicts the nC value that selects the
 * table for a block's first code. A block is read in a fixed order: the coefficient count with its
 * trailing ones, the levels from the highest frequency down, the total number of zeros, then the
 * run of zeros before each level. Each step depends on values from the one before, so a failure
 * ends the block at once. The code tables are shared and read-only after their first use.
 * Prediction relies on the per-macroblock counts in the picture planes, so the counts of earlier
 * blocks must be stored before a later block is predicted.
 */
#include "sw/h264/cavlc.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>

#include "sw/h264/vlc_lookup.hpp"

namespace tavrinel::sw::h264 {

using codec::h264::BitReader;
using codec::h264::H264Error;

namespace {

constexpr unsigned kMaxRunClass = 7;  // zerosLeft above 6 share one class
constexpr unsigned kMaxTrailingOnes = 3;
// From this nC on, coeff_token is a plain 6-bit field instead of a variable-length code.
constexpr int kFixedLengthNc = 8;
// An I_PCM macroblock counts as having all 16 coefficients in each block when its neighbours
// predict nC.
constexpr std::uint8_t kPcmCount = 16;

// The code tables as lookups, built once.
struct Lookups {
    VlcLookup coeff_token_nc0{kCoeffTokenNc0};
    VlcLookup coeff_token_nc2{kCoeffTokenNc2};
    VlcLookup coeff_token_nc4{kCoeffTokenNc4};
    VlcLookup coeff_token_chroma_dc{kCoeffTokenChromaDc};
    std::array<VlcLookup, 16> total_zeros = make<16>(kTotalZeros4x4);  // by TotalCoeff; 0 unused
    std::array<VlcLookup, 4> total_zeros_chroma_dc = make<4>(kTotalZerosChromaDc);
    std::array<VlcLookup, kMaxRunClass + 1> run_before = make<kMaxRunClass + 1>(kRunBefore);

    template <std::size_t N, std::size_t M>
    static std::array<VlcLookup, N> make(const std::array<VlcCode, M>& codes) {
        // Expands to one VlcLookup per index 0 to N - 1, each built from the same code list with
        // its index as the selector.
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<VlcLookup, N>{VlcLookup(codes, static_cast<int>(I))...};
        }(std::make_index_sequence<N>{});
    }
};

const Lookups& lookups() {
    // A function-local static is initialised once even when several threads arrive together, and
    // the tables are const afterwards.
    static const Lookups tables;
    return tables;
}

// n bits (at most 32) when that many remain.
inline bool take_bits(BitReader& reader, std::uint64_t n, std::uint32_t& value) {
    if (n > reader.bits_left()) return false;
    // Zero bits need their own case, because shifting a 32-bit value by 32 is undefined. On
    // failure neither the reader nor the value has changed.
    value = n == 0 ? 0 : reader.peek32() >> (32 - n);
    reader.skip(n);
    return true;
}

// The zero bits before the next 1 bit, and that bit; false when the data ends first.
inline bool take_prefix(BitReader& reader, std::uint64_t& zeros) {
    zeros = 0;
    for (;;) {
        const std::uint32_t next = reader.peek32();
        const std::uint64_t left = reader.bits_left();
        if (next != 0) {
            const auto count = static_cast<std::uint64_t>(std::countl_zero(next));
            // The 1 bit itself must lie within the data, so the count has to be strictly below
            // what is left. For the bits 0001 the count is 3, and 4 bits are consumed.
            if (count >= left) return false;
            reader.skip(count + 1);
            zeros += count;
            return true;
        }
        // All 32 bits seen are zero. Without more data behind them there is no terminating 1 bit;
        // otherwise they are added to the count and the search goes on.
        if (left <= 32) return false;
        reader.skip(32);
        zeros += 32;
    }
}

// The blocks' readers report a failure as its error and success as nothing.
using Failure = std::optional<H264Error>;

inline Failure read_code(BitReader& reader, const VlcLookup& table, VlcMatch& match) {
    match = table.match(reader.peek32());
    // The peeked word may reach past the end of the data, so a match counts only if its full
    // length is really there. Length 0 means that no code matched.
    if (match.length != 0 && match.length <= reader.bits_left()) {
        reader.skip(match.length);
        return std::nullopt;
    }
    return VlcLookup::failure(reader, match);
}

Failure read_coeff_token(BitReader& reader, int nc, unsigned& total_coeff,
                         unsigned& trailing_ones) {
    if (nc >= kFixedLengthNc) {
        std::uint32_t code = 0;
        if (!take_bits(reader, 6, code)) return reader.truncate();
        if (code == 3) {
            total_coeff = trailing_ones = 0;
            return std::nullopt;
        }
        // The upper four bits hold the count minus one and the lower two the trailing ones: 010110
        // is 22, giving 6 coefficients with 2 trailing ones.
        total_coeff = (code >> 2) + 1;
        trailing_ones = code & 3;
        // 000010, 000001 with TrailingOnes 2 or 3 and 000111: no entry of the table.
        if (trailing_ones > total_coeff) return H264Error::InvalidCavlcCodeword;
        return std::nullopt;
    }
    const Lookups& tables = lookups();
    // nC 0 and 1 share the first table, 2 and 3 the second, and 4 to 7 the third.
    const VlcLookup& table = nc < 2   ? tables.coeff_token_nc0
                             : nc < 4 ? tables.coeff_token_nc2
                                      : tables.coeff_token_nc4;
    VlcMatch match;
    if (auto failure = read_code(reader, table, match)) return failure;
    total_coeff = match.first;
    trailing_ones = match.second;
    return std::nullopt;
}

// levelVal of one level from its prefix and suffix, checked.
Failure level_value(std::uint64_t prefix, std::uint32_t suffix, unsigned suffix_length,
                    bool first_after_ones, std::int32_t& level) {
    // The prefix counts up to 15 here; longer ones add an escape offset below, so that the ranges
    // join. Without a suffix length, prefix 14 covers codes 14 to 29, and prefix 15 starts at 15 +
    // 15 = 30.
    std::int64_t code = static_cast<std::int64_t>(std::min<std::uint64_t>(prefix, 15))
                        << suffix_length;
    code += suffix;
    if (prefix >= 15 && suffix_length == 0) code += 15;
    if (prefix >= 16) {
        // Keeps the shift below the width of a signed 64-bit value. With suffix length 1, prefix
        // 15 ends at code 30 + 4095 = 4125, and prefix 16 starts at 30 + 8192 - 4096 = 4126.
        if (prefix - 3 >= 63) return H264Error::FieldOverflow;
        const std::int64_t escape = (std::int64_t{1} << (prefix - 3)) - 4096;
        if (__builtin_add_overflow(code, escape, &code)) return H264Error::FieldOverflow;
    }
    if (first_after_ones) code += 2;
    // Even codes are positive and odd ones negative: 0, 1, 2, 3 become 1, -1, 2, -2.
    const std::int64_t value = code % 2 == 0 ? (code + 2) / 2 : -((code + 1) / 2);
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
        return H264Error::FieldOverflow;
    }
    level = static_cast<std::int32_t>(value);
    return std::nullopt;
}

Failure levels_of(BitReader& reader, unsigned total_coeff, unsigned trailing_ones,
                  Levels& levels) {
    // read_levels passes its caller's counts straight in, so they are checked here before they
    // index the 16 levels.
    if (total_coeff > 16 || trailing_ones > kMaxTrailingOnes || trailing_ones > total_coeff) {
        return H264Error::InvalidCavlcCodeword;
    }
    std::uint32_t signs = 0;
    if (!take_bits(reader, trailing_ones, signs)) return reader.truncate();
    for (unsigned i = 0; i < trailing_ones; ++i) {
        // The first sign read sits in the highest bit. With three trailing ones, 010 gives 1, -1,
        // 1.
        levels[i] = ((signs >> (trailing_ones - 1 - i)) & 1) ? -1 : 1;
    }
    // Blocks with many coefficients and few trailing ones tend to have larger levels, so they
    // start with one suffix bit.
    unsigned suffix_length = total_coeff > 10 && trailing_ones < 3 ? 1 : 0;
    for (unsigned i = trailing_ones; i < total_coeff; ++i) {
        // With fewer than three trailing ones, the next level cannot be 1 or -1, or it would have
        // been counted among them. The code is therefore sent 2 lower and raised again on
        // decoding.
        const bool first_after_ones = i == trailing_ones && trailing_ones < kMaxTrailingOnes;
        // The usual level: a prefix below 15 and its short suffix within the next 32 bits.
        const std::uint32_t next = reader.peek32();
        const auto zeros = static_cast<unsigned>(std::countl_zero(next));
        // A level on this path takes at most 14 + 1 + 6 = 21 bits, so 32 remaining bits make
        // further length checks unnecessary. Longer prefixes and the end of the data take the
        // slower path below.
        if (zeros < 15 && reader.bits_left() >= 32) {
            const unsigned size = zeros == 14 && suffix_length == 0 ? 4 : suffix_length;
            const std::uint32_t suffix = size == 0 ? 0 : (next << (zeros + 1)) >> (32 - size);
            reader.skip(zeros + 1 + size);
            // With suffix length 1, the bits 0011 give 2 zeros and suffix 1, so the code is 5. Its
            // magnitude is 7 >> 1 = 3, and being odd it means -3.
            const int code = static_cast<int>((zeros << suffix_length) + suffix) + (first_after_ones ? 2 : 0);
            const int magnitude = (code + 2) >> 1;
            levels[i] = code & 1 ? -magnitude : magnitude;
            if (suffix_length == 0) suffix_length = 1;
            // The suffix grows once a magnitude passes 3, 6, 12, 24 or 48 and stops at 6 bits. A
            // first level above 3 can take the length from 0 straight to 2, since the line above
            // has already raised it to 1.
            if (magnitude > (3 << (suffix_length - 1)) && suffix_length < 6) ++suffix_length;
            continue;
        }
        std::uint64_t prefix = 0;
        if (!take_prefix(reader, prefix)) return reader.truncate();
        // Prefix 14 without a suffix length carries 4 extra bits, and from 15 on the suffix is the
        // prefix minus 3, so prefix 15 has 12 bits.
        const std::uint64_t suffix_size = prefix == 14 && suffix_length == 0 ? 4
                                          : prefix >= 15                     ? prefix - 3
                                                                             : suffix_length;
        if (suffix_size > reader.bits_left()) return reader.truncate();
        // A suffix longer than 32 bits keeps its last 32, as read_bits does.
        if (suffix_size > 32) reader.skip(suffix_size - 32);
        std::uint32_t suffix = 0;
        // The result needs no test, because the full suffix was checked against the remaining bits
        // above.
        take_bits(reader, std::min<std::uint64_t>(suffix_size, 32), suffix);
        std::int32_t level = 0;
        if (auto failure = level_value(prefix, suffix, suffix_length, first_after_ones, level)) {
            return failure;
        }
        levels[i] = level;
        if (suffix_length == 0) suffix_length = 1;
        // Widened first, since negating the smallest 32-bit value would overflow.
        const std::int64_t magnitude = level < 0 ? -std::int64_t{level} : level;
        if (magnitude > (std::int64_t{3} << (suffix_length - 1)) && suffix_length < 6) {
            ++suffix_length;
        }
    }
    return std::nullopt;
}

// Places the levels at their scan indices in `out` (cleared by the caller).
Failure place_levels(BitReader& reader, const Levels& levels, unsigned total_coeff,
                     unsigned total_zeros, unsigned max_coeff, std::int32_t* out) {
    const Lookups& tables = lookups();
    std::array<unsigned, 16> runs{};
    unsigned zeros_left = total_zeros;
    // Once no zeros are left, the remaining runs stay 0 and no codes are read for them.
    for (unsigned i = 0; i + 1 < total_coeff && zeros_left > 0; ++i) {
        VlcMatch run;
        if (auto failure =
                read_code(reader, tables.run_before[std::min(zeros_left, kMaxRunClass)], run)) {
            return failure;
        }
        // The class for more than 6 zeros also has codes for runs longer than what is left. Such a
        // run would make the unsigned subtraction below wrap.
        if (run.first > zeros_left) return H264Error::InvalidCavlcCodeword;
        runs[i] = run.first;
        zeros_left -= run.first;
    }
    // The lowest-frequency level gets the zeros that remain, without a code of its own.
    if (total_coeff > 0) runs[total_coeff - 1] = zeros_left;
    int coeff_num = -1;
    // Levels arrive from the highest frequency down, so they are placed from last to first. Levels
    // 1, -1, 4 with runs 1, 0, 2 put 4 at index 2, -1 at index 3 and 1 at index 5.
    for (unsigned i = total_coeff; i-- > 0;) {
        coeff_num += static_cast<int>(runs[i]) + 1;
        // Guards the write into the output. A 15-coefficient block shares the 16-coefficient zero
        // tables, so one level with 15 zeros would land on index 15, beyond its last index 14.
        if (coeff_num >= static_cast<int>(max_coeff)) return H264Error::InvalidCavlcCodeword;
        out[coeff_num] = levels[i];
    }
    return std::nullopt;
}

}  // namespace

Failure read_block_into(BitReader& reader, int nc, unsigned start_index, CavlcBlock& block) {
    const unsigned max_coeff = 16 - start_index;
    unsigned total_coeff = 0;
    unsigned trailing_ones = 0;
    if (auto failure = read_coeff_token(reader, nc, total_coeff, trailing_ones)) return failure;
    // Checked before the count selects a total_zeros table or sizes the level loop.
    if (total_coeff > max_coeff) return H264Error::InvalidCavlcCodeword;
    block.total_coeff = static_cast<std::uint8_t>(total_coeff);
    if (total_coeff == 0) return std::nullopt;
    Levels levels;
    if (auto failure = levels_of(reader, total_coeff, trailing_ones, levels)) return failure;
    unsigned total_zeros = 0;
    // A full block has no room for zeros, so the stream carries no total_zeros code for it.
    if (total_coeff < max_coeff) {
        VlcMatch zeros;
        if (auto failure = read_code(reader, lookups().total_zeros[total_coeff], zeros)) {
            return failure;
        }
        total_zeros = zeros.first;
    }
    std::array<std::int32_t, 16> scan{};
    if (auto failure =
            place_levels(reader, levels, total_coeff, total_zeros, max_coeff, scan.data())) {
        return failure;
    }
    for (unsigned k = 0; k < max_coeff; ++k) {
        // With start_index 1 the scan begins at the second zigzag position, leaving coefficient 0
        // untouched for the separately coded DC value.
        block.coefficients[kZigZag4x4[start_index + k]] = scan[k];
    }
    return std::nullopt;
}

Result<Levels, H264Error> read_levels(BitReader& reader, unsigned total_coeff,
                                      unsigned trailing_ones) {
    Levels levels{};
    if (auto failure = levels_of(reader, total_coeff, trailing_ones, levels)) return Err(*failure);
    return levels;
}

Result<Levels, H264Error> read_run_before(BitReader& reader, const Levels& levels,
                                          unsigned total_coeff, unsigned total_zeros,
                                          unsigned max_coeff) {
    // Cleared first, because place_levels writes only the nonzero positions.
    Levels coefficients{};
    if (auto failure = place_levels(reader, levels, total_coeff, total_zeros, max_coeff,
                                    coefficients.data())) {
        return Err(*failure);
    }
    return coefficients;
}

Result<CavlcBlock, H264Error> read_residual_block(BitReader& reader, int nc,
                                                  unsigned start_index) {
    CavlcBlock block;
    if (auto failure = read_block_into(reader, nc, start_index, block)) return Err(*failure);
    return block;
}

// Chroma DC has its own coeff_token and total_zeros tables and needs no nC. The four values stay
// in scan order, which for a 2x2 block is already raster order, so no zigzag step follows.
Result<std::array<std::int32_t, 4>, H264Error> read_chroma_dc_residual(BitReader& reader) {
    constexpr unsigned kMaxCoeff = 4;
    const Lookups& tables = lookups();
    VlcMatch token;
    if (auto failure = read_code(reader, tables.coeff_token_chroma_dc, token)) return Err(*failure);
    std::array<std::int32_t, 4> coefficients{};
    if (token.first > kMaxCoeff) return Err(H264Error::InvalidCavlcCodeword);
    if (token.first == 0) return coefficients;
    Levels levels;
    if (auto failure = levels_of(reader, token.first, token.second, levels)) return Err(*failure);
    unsigned total_zeros = 0;
    if (token.first < kMaxCoeff) {
        VlcMatch zeros;
        if (auto failure = read_code(reader, tables.total_zeros_chroma_dc[token.first], zeros)) {
            return Err(*failure);
        }
        total_zeros = zeros.first;
    }
    if (auto failure = place_levels(reader, levels, token.first, total_zeros, kMaxCoeff,
                                    coefficients.data())) {
        return Err(*failure);
    }
    return coefficients;
}

namespace {

// The luma block index at (x, y) in 4x4 units.
constexpr std::array<std::uint8_t, 16> kBlockAt = {0, 1, 4, 5, 2, 3, 6, 7,
                                                   8, 9, 12, 13, 10, 11, 14, 15};

int combine(bool has_a, int a, bool has_b, int b) {
    // The mean of both neighbours rounds up: 3 and 4 give 4. A single neighbour is used as it is,
    // and without one nC is 0.
    if (has_a && has_b) return (a + b + 1) >> 1;
    if (has_a) return a;
    if (has_b) return b;
    return 0;
}

}  // namespace

int predict_coeff_count(const IntraPicturePlanes& planes, const MacroblockPosition& mb,
                        unsigned block_index) {
    const unsigned x = kBlockX[block_index];
    const unsigned y = kBlockY[block_index];
    const MacroblockCounts& here = planes.counts[mb.address];
    const auto count = [](const MacroblockCounts& counts, unsigned bx, unsigned by) -> int {
        return counts.pcm ? kPcmCount : counts.luma[kBlockAt[by * 4 + bx]];
    };
    bool has_a = true;
    int a = 0;
    // Block 6 lies at column 2, row 1, so its left neighbour is block 3 and the one above is block
    // 4. Both come earlier in block order, so their counts must already be stored in this
    // macroblock's entry.
    if (x > 0) {
        a = here.luma[kBlockAt[y * 4 + x - 1]];
    } else if (mb.x > 0) {
        // Across the macroblock edge the neighbour is the last column of the macroblock to the
        // left, or below, the last row of the one above. Addresses run in raster order, hence the
        // steps of 1 and width_in_mbs.
        a = count(planes.counts[mb.address - 1], 3, y);
    } else {
        has_a = false;
    }
    bool has_b = true;
    int b = 0;
    if (y > 0) {
        b = here.luma[kBlockAt[(y - 1) * 4 + x]];
    } else if (mb.y > 0) {
        b = count(planes.counts[mb.address - planes.width_in_mbs], x, 3);
    } else {
        has_b = false;
    }
    return combine(has_a, a, has_b, b);
}

int predict_chroma_coeff_count(const IntraPicturePlanes& planes, const MacroblockPosition& mb,
                               bool cr, unsigned x, unsigned y) {
    const auto count = [cr](const MacroblockCounts& counts, unsigned bx, unsigned by) -> int {
        if (counts.pcm) return kPcmCount;
        // Cb and Cr are each predicted from their own counts, kept as a 2x2 grid per macroblock.
        // The nearest column or row of a neighbouring macroblock therefore has index 1.
        return (cr ? counts.cr : counts.cb)[by * 2 + bx];
    };
    const MacroblockCounts& here = planes.counts[mb.address];
    bool has_a = true;
    int a = 0;
    if (x > 0) {
        a = count(here, x - 1, y);
    } else if (mb.x > 0) {
        a = count(planes.counts[mb.address - 1], 1, y);
    } else {
        has_a = false;
    }
    bool has_b = true;
    int b = 0;
    if (y > 0) {
        b = count(here, x, y - 1);
    } else if (mb.y > 0) {
        b = count(planes.counts[mb.address - planes.width_in_mbs], x, 1);
    } else {
        has_b = false;
    }
    return combine(has_a, a, has_b, b);
}

}  // namespace tavrinel::sw::h264
