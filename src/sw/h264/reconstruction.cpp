/*
 * Turns the coded residual of a macroblock into samples: coefficients are read, scaled,
 * transformed and added to the prediction in the planes. DC and AC take separate paths: the DC
 * levels go through their own small transform and scaling first, and add_block then joins each
 * result with the AC coefficients of its 4x4 block. Luma prediction has to be in place beforehand,
 * while chroma is predicted here, between reading its DC levels and its AC blocks. The counts
 * stored after each block feed the code table choice of later ones, so blocks have to be handled
 * in stream order. An error can leave the planes partly updated.
 */
#include "sw/h264/reconstruction.hpp"

#include <algorithm>
#include <limits>

#include "codec/h264/read_macros.hpp"
#include "sw/h264/cavlc.hpp"
#include "sw/h264/intra_prediction.hpp"

namespace tavrinel::sw::h264 {

using codec::h264::BitReader;
using codec::h264::H264Error;

namespace {

// normAdjust4x4 by qP mod 6: positions with both coordinates even, both odd, the others.
constexpr std::array<std::array<std::int64_t, 3>, 6> kNormAdjust = {{
    {10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}}};
constexpr std::int64_t kFlatWeight = 16;

// The products run from 160 (10 * 16) to 464 (29 * 16), which is why the overflow bounds further
// down can take the scale as below 2^9.
constexpr std::int64_t level_scale(int m, unsigned row, unsigned column) {
    const unsigned k = (row % 2 == 0 && column % 2 == 0) ? 0 : (row % 2 == 1 && column % 2 == 1) ? 1 : 2;
    return kFlatWeight * kNormAdjust[static_cast<unsigned>(m)][k];
}

// LevelScale4x4 by qP mod 6 and raster position.
constexpr std::array<std::array<std::int64_t, 16>, 6> kLevelScale = [] {
    std::array<std::array<std::int64_t, 16>, 6> table{};
    for (int m = 0; m < 6; ++m) {
        for (unsigned i = 0; i < 16; ++i) table[static_cast<unsigned>(m)][i] = level_scale(m, i / 4, i % 4);
    }
    return table;
}();

// Meant to be asked of the 64-bit value before it is narrowed; afterwards the overflow could no
// longer be seen.
bool fits_32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

bool all_zero(const Block4x4& block) {
    return std::all_of(block.begin(), block.end(), [](std::int32_t c) { return c == 0; });
}

// The luma DC values of the 16 blocks, [row][column] of blocks, from the Intra16x16DCLevel block.
Result<Block4x4, H264Error> luma_dc(const Block4x4& c, int qp) {
    Block4x4 dc{};
    // The shortcut gives what the full path would: with f = 0 the rounding term alone is half a
    // step and shifts down to 0.
    if (all_zero(c)) return dc;
    // f = M c M with M's rows (1,1,1,1), (1,1,-1,-1), (1,-1,-1,1), (1,-1,1,-1).
    constexpr int kM[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    std::int64_t t[4][4] = {};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // First half of the product, t = M c; the loop below multiplies by M from the right. M
            // is symmetric, so no transposed copy is needed.
            for (int k = 0; k < 4; ++k) t[i][j] += kM[i][k] * std::int64_t{c[k * 4 + j]};
        }
    }
    // Entry 0 of the table serves all 16 values, because each of them ends up at position 0 of its
    // own 4x4 block.
    const std::int64_t scale = kLevelScale[static_cast<unsigned>(qp % 6)][0];
    const int shift = qp / 6;
    // Example: a single level 4 in c[0] at qp 28 makes every f 4. The scale is 256 and the shift
    // 4, so the value is (4 * 256 + 2) >> 2 = 256, and add_block later raises each sample by (256
    // + 32) >> 6 = 4. From qp 36 on the net shift turns left, which needs no rounding and would
    // otherwise make the shift count negative.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            std::int64_t f = 0;
            for (int k = 0; k < 4; ++k) f += t[i][k] * kM[k][j];
            // |f| stays below 2^34 and the scale below 2^9: the product cannot leave 64 bits.
            const std::int64_t value = qp >= 36 ? (f * scale) << (shift - 6)
                                                : (f * scale + (std::int64_t{1} << (5 - shift))) >>
                                                      (6 - shift);
            if (!fits_32(value)) return Err(H264Error::FieldOverflow);
            dc[static_cast<unsigned>(i * 4 + j)] = static_cast<std::int32_t>(value);
        }
    }
    return dc;
}

// The four chroma DC values (top left, top right, bottom left, bottom right).
Result<std::array<std::int32_t, 4>, H264Error> chroma_dc(const std::array<std::int32_t, 4>& c,
                                                         int qpc) {
    std::array<std::int32_t, 4> dc{};
    if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0) return dc;
    const std::int64_t c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
    // The 2x2 transform written out: sum, left minus right, top minus bottom, and the diagonal
    // difference.
    const std::array<std::int64_t, 4> f = {c0 + c1 + c2 + c3, c0 - c1 + c2 - c3,
                                           c0 + c1 - c2 - c3, c0 - c1 - c2 + c3};
    const std::int64_t scale = kLevelScale[static_cast<unsigned>(qpc % 6)][0];
    for (unsigned k = 0; k < 4; ++k) {
        // There is no rounding term here, unlike in luma: a single level 3 at qpc 0 gives 3 * 160
        // = 480, and 480 >> 5 is 15 for all four blocks.
        const std::int64_t value = ((f[k] * scale) << (qpc / 6)) >> 5;
        if (!fits_32(value)) return Err(H264Error::FieldOverflow);
        dc[k] = static_cast<std::int32_t>(value);
    }
    return dc;
}

void add_constant_4x4(std::uint8_t* origin, std::size_t stride, std::int64_t residual) {
    // A change of 256 already drives any 8-bit sample to 0 or 255, so the clamp alters no result
    // and lets the value fit an int.
    const int value = static_cast<int>(std::clamp<std::int64_t>(residual, -256, 256));
    for (unsigned y = 0; y < 4; ++y) {
        std::uint8_t* row = origin + y * stride;
        for (unsigned x = 0; x < 4; ++x) row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + value, 0, 255));
    }
}

// Scales the coefficients in place; false when one leaves 32 bits.
bool scale_in_place(Block4x4& block, int qp) {
    const auto& scale = kLevelScale[static_cast<unsigned>(qp % 6)];
    const int shift = qp / 6;
    bool fits = true;
    // The net shift is qp / 6 - 4, so 24 is where it changes direction. Level 3 at position 0
    // becomes 3 * 160 << 1 = 960 at qp 30, and (480 + 2) >> 2 = 120 at qp 12.
    if (qp >= 24) {
        for (unsigned i = 0; i < 16; ++i) {
            const std::int64_t value = (block[i] * scale[i]) << (shift - 4);
            // The loop carries on after an overflow and stores the narrowed value, so the block
            // must be discarded when the result is false; both callers return an error then.
            fits &= fits_32(value);
            block[i] = static_cast<std::int32_t>(value);
        }
    } else {
        const std::int64_t round = std::int64_t{1} << (3 - shift);
        for (unsigned i = 0; i < 16; ++i) {
            // A zero stays zero: the rounding term is below one step of the shift.
            const std::int64_t value = (block[i] * scale[i] + round) >> (4 - shift);
            fits &= fits_32(value);
            block[i] = static_cast<std::int32_t>(value);
        }
    }
    return fits;
}

// Scales the AC coefficients, puts the DC value in place, transforms and adds the block.
Status<H264Error> add_block(std::uint8_t* origin, std::size_t stride, Block4x4& block, int qp,
                            std::int32_t dc, bool has_ac) {
    if (!has_ac) {
        // Only the DC: every residual sample of the transform is the same.
        if (dc != 0) add_constant_4x4(origin, stride, (std::int64_t{dc} + 32) >> 6);
        return {};
    }
    if (!scale_in_place(block, qp)) return Err(H264Error::FieldOverflow);
    // Has to follow the scaling: the DC was scaled by luma_dc or chroma_dc already and would be
    // scaled twice if it were put in earlier.
    block[0] = dc;
    add_residual_4x4(origin, stride, inverse_transform_4x4(block));
    return {};
}

}  // namespace

// Works on a copy, so the caller's coefficients survive even when scaling fails.
Result<Block4x4, H264Error> dequantize_4x4(const Block4x4& coefficients, int qp) {
    Block4x4 scaled = coefficients;
    if (!scale_in_place(scaled, qp)) return Err(H264Error::FieldOverflow);
    return scaled;
}

namespace {

// The two passes of the transform in type T: 32 bits when the inputs are small enough that no sum
// can overflow, else 64.
template <class T>
Block4x4 transform(const Block4x4& d) {
    T f[16];
    // Rows first, then columns; the halving shifts drop low bits, so swapping the passes could
    // change results. A lone 64 at position 1 makes the row 64, 32, -32, -64, and the column pass
    // rounds that to 1, 1, 0, -1 in each line.
    for (unsigned i = 0; i < 4; ++i) {
        const T d0 = d[i * 4], d1 = d[i * 4 + 1], d2 = d[i * 4 + 2], d3 = d[i * 4 + 3];
        const T e0 = d0 + d2;
        const T e1 = d0 - d2;
        const T e2 = (d1 >> 1) - d3;
        const T e3 = d1 + (d3 >> 1);
        f[i * 4] = e0 + e3;
        f[i * 4 + 1] = e1 + e2;
        f[i * 4 + 2] = e1 - e2;
        f[i * 4 + 3] = e0 - e3;
    }
    Block4x4 r{};
    // Far outside the sample range the exact value no longer matters: it clips either way. In 32
    // bits every value is already far inside that range.
    const auto round = [](T h) {
        if constexpr (sizeof(T) == sizeof(std::int32_t)) {
            return static_cast<std::int32_t>((h + 32) >> 6);
        } else {
            // The clamp comes before the cast, so narrowing cannot wrap, and it leaves room for
            // adding a sample later.
            return static_cast<std::int32_t>(std::clamp<T>((h + 32) >> 6, -65536, 65536));
        }
    };
    for (unsigned j = 0; j < 4; ++j) {
        const T g0 = f[j] + f[8 + j];
        const T g1 = f[j] - f[8 + j];
        const T g2 = (f[4 + j] >> 1) - f[12 + j];
        const T g3 = f[4 + j] + (f[12 + j] >> 1);
        r[j] = round(g0 + g3);
        r[4 + j] = round(g1 + g2);
        r[8 + j] = round(g1 - g2);
        r[12 + j] = round(g0 - g3);
    }
    return r;
}

}  // namespace

// Picks the arithmetic width for the block. One pass can grow a value about 3.5 times, both about
// 12.25 times, so inputs under 2^25 stay within 32 bits; a single coefficient at or beyond the
// limit sends the whole block through the 64-bit version.
Block4x4 inverse_transform_4x4(const Block4x4& d) {
    // Below 2^25 every intermediate stays below 2^29.
    constexpr std::int32_t kSmall = 1 << 25;
    bool small = true;
    for (const std::int32_t c : d) small &= c > -kSmall && c < kSmall;
    return small ? transform<std::int32_t>(d) : transform<std::int64_t>(d);
}

void add_residual_4x4(std::uint8_t* origin, std::size_t stride, const Block4x4& residual) {
    for (unsigned y = 0; y < 4; ++y) {
        std::uint8_t* row = origin + y * stride;
        for (unsigned x = 0; x < 4; ++x) {
            // The sum is formed before the clip, so the residual must leave room for 255 in 32
            // bits; results of inverse_transform_4x4 do.
            row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + residual[y * 4 + x], 0, 255));
        }
    }
}

Status<H264Error> reconstruct_luma(BitReader& reader, IntraPicturePlanes& planes,
                                   const MacroblockPosition& mb, int qp, unsigned cbp_luma) {
    // The DC block comes first in the stream and borrows the count prediction of block 0. Its own
    // count is not stored: the table holds the AC counts.
    const auto dc_block = read_residual_block(reader, predict_coeff_count(planes, mb, 0), 0);
    if (!dc_block) return Err(dc_block.error());
    const auto dc = luma_dc(dc_block->coefficients, qp);
    if (!dc) return Err(dc.error());
    const std::size_t stride = planes.luma_stride();
    std::uint8_t* const origin = planes.luma_at(mb);
    for (unsigned index = 0; index < 16; ++index) {
        // `index` follows coding order, which also orders the stored counts, while the DC values
        // are in raster order; x and y translate between the two.
        const unsigned x = kBlockX[index];
        const unsigned y = kBlockY[index];
        CavlcBlock ac;
        if (cbp_luma == 15) {
            if (auto failure = read_block_into(reader, predict_coeff_count(planes, mb, index), 1, ac)) {
                return Err(*failure);
            }
        }
        // Stored before the next block is read, because that block's predicted count may depend on
        // this one. It is written when no AC is coded too.
        planes.counts[mb.address].luma[index] = ac.total_coeff;
        TAV_H264_CHECK(add_block(origin + 4 * y * stride + 4 * x, stride, ac.coefficients, qp,
                                 (*dc)[y * 4 + x], ac.total_coeff != 0));
    }
    return {};
}

Status<H264Error> reconstruct_chroma(BitReader& reader, IntraPicturePlanes& planes,
                                     const MacroblockPosition& mb, unsigned chroma_pred_mode,
                                     unsigned cbp_chroma, const std::array<int, 2>& qpc) {
    // Both DC blocks precede all chroma AC blocks, so they are read ahead of the plane loop. With
    // cbp_chroma 0 the levels stay zero and the loop still runs, leaving the pure prediction.
    std::array<std::array<std::int32_t, 4>, 2> dc_levels{};
    if (cbp_chroma != 0) {
        for (auto& levels : dc_levels) {
            auto read = read_chroma_dc_residual(reader);
            if (!read) return Err(read.error());
            levels = *read;
        }
    }
    const std::size_t stride = planes.chroma_stride();
    for (unsigned plane = 0; plane < 2; ++plane) {
        const auto dc = chroma_dc(dc_levels[plane], qpc[plane]);
        if (!dc) return Err(dc.error());
        std::uint8_t* const origin = planes.chroma_at(plane == 1, mb);
        // Covers the whole 8x8 area, so it has to run before the first block adds its residual;
        // later it would overwrite finished samples.
        TAV_H264_CHECK(predict_intra_chroma(origin, stride, mb, chroma_pred_mode));
        auto& counts = plane == 0 ? planes.counts[mb.address].cb : planes.counts[mb.address].cr;
        for (unsigned k = 0; k < 4; ++k) {
            const unsigned x = k % 2;
            const unsigned y = k / 2;
            CavlcBlock ac;
            // With cbp_chroma 1 the DC levels alone are coded, and no AC bits may be consumed.
            if (cbp_chroma == 2) {
                if (auto failure = read_block_into(
                        reader, predict_chroma_coeff_count(planes, mb, plane == 1, x, y), 1, ac)) {
                    return Err(*failure);
                }
            }
            counts[k] = ac.total_coeff;
            TAV_H264_CHECK(add_block(origin + 4 * y * stride + 4 * x, stride, ac.coefficients,
                                     qpc[plane], (*dc)[k], ac.total_coeff != 0));
        }
    }
    return {};
}

}  // namespace tavrinel::sw::h264
