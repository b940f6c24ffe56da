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

constexpr std::int64_t level_scale(int m, unsigned row, unsigned column) {
    const unsigned k = (row % 2 == 0 && column % 2 == 0) ? 0 : (row % 2 == 1 && column % 2 == 1) ? 1 : 2;
    return kFlatWeight * kNormAdjust[static_cast<unsigned>(m)][k];
}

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
    if (all_zero(c)) return dc;
    // f = M c M with M's rows (1,1,1,1), (1,1,-1,-1), (1,-1,-1,1), (1,-1,1,-1).
    constexpr int kM[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    std::int64_t t[4][4] = {};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) t[i][j] += kM[i][k] * std::int64_t{c[k * 4 + j]};
        }
    }
    const std::int64_t scale = level_scale(qp % 6, 0, 0);
    const int shift = qp / 6;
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
    const std::array<std::int64_t, 4> f = {c0 + c1 + c2 + c3, c0 - c1 + c2 - c3,
                                           c0 + c1 - c2 - c3, c0 - c1 - c2 + c3};
    const std::int64_t scale = level_scale(qpc % 6, 0, 0);
    for (unsigned k = 0; k < 4; ++k) {
        const std::int64_t value = ((f[k] * scale) << (qpc / 6)) >> 5;
        if (!fits_32(value)) return Err(H264Error::FieldOverflow);
        dc[k] = static_cast<std::int32_t>(value);
    }
    return dc;
}

// Scales the AC coefficients, puts the DC value in place, transforms and adds the block.
Status<H264Error> add_block(std::uint8_t* origin, std::size_t stride, const Block4x4& ac, int qp,
                            std::int32_t dc) {
    if (dc == 0 && all_zero(ac)) return {};
    auto scaled = dequantize_4x4(ac, qp);
    if (!scaled) return Err(scaled.error());
    (*scaled)[0] = dc;
    add_residual_4x4(origin, stride, inverse_transform_4x4(*scaled));
    return {};
}

}  // namespace

Result<Block4x4, H264Error> dequantize_4x4(const Block4x4& coefficients, int qp) {
    Block4x4 scaled{};
    const int m = qp % 6;
    const int shift = qp / 6;
    for (unsigned i = 0; i < 16; ++i) {
        const std::int64_t c = coefficients[i];
        if (c == 0) continue;
        const std::int64_t product = c * level_scale(m, i / 4, i % 4);
        const std::int64_t value = qp >= 24 ? product << (shift - 4)
                                            : (product + (std::int64_t{1} << (3 - shift))) >> (4 - shift);
        if (!fits_32(value)) return Err(H264Error::FieldOverflow);
        scaled[i] = static_cast<std::int32_t>(value);
    }
    return scaled;
}

Block4x4 inverse_transform_4x4(const Block4x4& d) {
    std::int64_t f[16];
    for (unsigned i = 0; i < 4; ++i) {
        const std::int64_t d0 = d[i * 4], d1 = d[i * 4 + 1], d2 = d[i * 4 + 2], d3 = d[i * 4 + 3];
        const std::int64_t e0 = d0 + d2;
        const std::int64_t e1 = d0 - d2;
        const std::int64_t e2 = (d1 >> 1) - d3;
        const std::int64_t e3 = d1 + (d3 >> 1);
        f[i * 4] = e0 + e3;
        f[i * 4 + 1] = e1 + e2;
        f[i * 4 + 2] = e1 - e2;
        f[i * 4 + 3] = e0 - e3;
    }
    Block4x4 r{};
    for (unsigned j = 0; j < 4; ++j) {
        const std::int64_t g0 = f[j] + f[8 + j];
        const std::int64_t g1 = f[j] - f[8 + j];
        const std::int64_t g2 = (f[4 + j] >> 1) - f[12 + j];
        const std::int64_t g3 = f[4 + j] + (f[12 + j] >> 1);
        // Far outside the sample range the exact value no longer matters: it clips either way.
        const auto round = [](std::int64_t h) {
            return static_cast<std::int32_t>(std::clamp<std::int64_t>((h + 32) >> 6, -65536, 65536));
        };
        r[j] = round(g0 + g3);
        r[4 + j] = round(g1 + g2);
        r[8 + j] = round(g1 - g2);
        r[12 + j] = round(g0 - g3);
    }
    return r;
}

void add_residual_4x4(std::uint8_t* origin, std::size_t stride, const Block4x4& residual) {
    for (unsigned y = 0; y < 4; ++y) {
        std::uint8_t* row = origin + y * stride;
        for (unsigned x = 0; x < 4; ++x) {
            row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + residual[y * 4 + x], 0, 255));
        }
    }
}

Status<H264Error> reconstruct_luma(BitReader& reader, IntraPicturePlanes& planes,
                                   const MacroblockPosition& mb, int qp, unsigned cbp_luma) {
    const auto dc_block = read_residual_block(reader, predict_coeff_count(planes, mb, 0), 0);
    if (!dc_block) return Err(dc_block.error());
    const auto dc = luma_dc(dc_block->coefficients, qp);
    if (!dc) return Err(dc.error());
    const std::size_t stride = planes.luma_stride();
    std::uint8_t* const origin =
        planes.luma.data() + std::size_t{16} * mb.y * stride + std::size_t{16} * mb.x;
    for (unsigned index = 0; index < 16; ++index) {
        const unsigned x = kBlockX[index];
        const unsigned y = kBlockY[index];
        CavlcBlock ac;
        if (cbp_luma == 15) {
            auto block = read_residual_block(reader, predict_coeff_count(planes, mb, index), 1);
            if (!block) return Err(block.error());
            ac = *block;
        }
        planes.counts[mb.address].luma[index] = ac.total_coeff;
        TAV_H264_CHECK(add_block(origin + 4 * y * stride + 4 * x, stride, ac.coefficients, qp,
                                 (*dc)[y * 4 + x]));
    }
    return {};
}

Status<H264Error> reconstruct_chroma(BitReader& reader, IntraPicturePlanes& planes,
                                     const MacroblockPosition& mb, unsigned chroma_pred_mode,
                                     unsigned cbp_chroma, const std::array<int, 2>& qpc) {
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
        std::uint8_t* const base = plane == 0 ? planes.cb.data() : planes.cr.data();
        TAV_H264_CHECK(predict_intra_chroma(base, stride, mb, chroma_pred_mode));
        std::uint8_t* const origin = base + std::size_t{8} * mb.y * stride + std::size_t{8} * mb.x;
        auto& counts = plane == 0 ? planes.counts[mb.address].cb : planes.counts[mb.address].cr;
        for (unsigned k = 0; k < 4; ++k) {
            const unsigned x = k % 2;
            const unsigned y = k / 2;
            CavlcBlock ac;
            if (cbp_chroma == 2) {
                auto block = read_residual_block(
                    reader, predict_chroma_coeff_count(planes, mb, plane == 1, x, y), 1);
                if (!block) return Err(block.error());
                ac = *block;
            }
            counts[k] = ac.total_coeff;
            TAV_H264_CHECK(add_block(origin + 4 * y * stride + 4 * x, stride, ac.coefficients,
                                     qpc[plane], (*dc)[k]));
        }
    }
    return {};
}

}  // namespace tavrinel::sw::h264
