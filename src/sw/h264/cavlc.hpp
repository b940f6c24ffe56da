#pragma once
// CAVLC residual blocks: coeff_token, the levels, total_zeros and run_before, and the prediction
// of nC from the neighbouring blocks' coefficient counts.

#include <array>
#include <cstdint>
#include <optional>

#include "codec/h264/bit_reader.hpp"
#include "codec/h264/h264_error.hpp"
#include "core/result.hpp"
#include "sw/h264/intra_picture_planes.hpp"

namespace tavrinel::sw::h264 {

struct CavlcBlock {
    std::array<std::int32_t, 16> coefficients{};  // raster order of the 4x4 block
    std::uint8_t total_coeff = 0;

    friend bool operator==(const CavlcBlock&, const CavlcBlock&) = default;
};

using Levels = std::array<std::int32_t, 16>;

// One block of 16 - start_index coefficients (start_index 0: Intra16x16DCLevel; 1:
// Intra16x16ACLevel and ChromaACLevel), nC 0 or more.
Result<CavlcBlock, codec::h264::H264Error> read_residual_block(codec::h264::BitReader& reader,
                                                               int nc, unsigned start_index);

// The same into `block` (all zero on entry): the decoder's path, without a result to copy.
std::optional<codec::h264::H264Error> read_block_into(codec::h264::BitReader& reader, int nc,
                                                      unsigned start_index, CavlcBlock& block);

// The trailing-one signs and the levels, in decoding order.
Result<Levels, codec::h264::H264Error> read_levels(codec::h264::BitReader& reader,
                                                   unsigned total_coeff, unsigned trailing_ones);

// The levels placed at their scan indices 0 to max_coeff - 1 by the runs of zeros before them.
Result<Levels, codec::h264::H264Error> read_run_before(codec::h264::BitReader& reader,
                                                       const Levels& levels, unsigned total_coeff,
                                                       unsigned total_zeros, unsigned max_coeff);

// The four coefficients of a 4:2:0 chroma DC block, in raster order.
Result<std::array<std::int32_t, 4>, codec::h264::H264Error> read_chroma_dc_residual(
    codec::h264::BitReader& reader);

// nC of a luma 4x4 block (index 0 also serves the Intra16x16DCLevel block).
int predict_coeff_count(const IntraPicturePlanes& planes, const MacroblockPosition& mb,
                        unsigned block_index);

// nC of a chroma AC block at (x, y) of the Cb (cr = false) or Cr plane.
int predict_chroma_coeff_count(const IntraPicturePlanes& planes, const MacroblockPosition& mb,
                               bool cr, unsigned x, unsigned y);

// Luma 4x4 blocks by index: their column and row inside the macroblock, in 4x4 units.
inline constexpr std::array<std::uint8_t, 16> kBlockX = {0, 1, 0, 1, 2, 3, 2, 3,
                                                         0, 1, 0, 1, 2, 3, 2, 3};
inline constexpr std::array<std::uint8_t, 16> kBlockY = {0, 0, 1, 1, 0, 0, 1, 1,
                                                         2, 2, 3, 3, 2, 2, 3, 3};

}  // namespace tavrinel::sw::h264
