#pragma once
// The residual of an Intra 16x16 macroblock: its blocks read, scaled with the flat scaling list,
// inverse transformed and added to the prediction already in the planes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/h264/bit_reader.hpp"
#include "codec/h264/h264_error.hpp"
#include "core/result.hpp"
#include "sw/h264/intra_picture_planes.hpp"

namespace tavrinel::sw::h264 {

using Block4x4 = std::array<std::int32_t, 16>;

// Scales 16 coefficients (raster order) with quantiser qp (0 to 51); FieldOverflow when a result
// does not fit 32 bits.
Result<Block4x4, codec::h264::H264Error> dequantize_4x4(const Block4x4& coefficients, int qp);

// The inverse 4x4 transform with its final rounding: the residual samples.
Block4x4 inverse_transform_4x4(const Block4x4& scaled);

// Adds the residual to the 4x4 samples at `origin`, clipping to 0..255.
void add_residual_4x4(std::uint8_t* origin, std::size_t stride, const Block4x4& residual);

// Reads the luma DC block and (cbp_luma 15) the 16 AC blocks, stores their counts and adds the
// residual to the luma prediction.
Status<codec::h264::H264Error> reconstruct_luma(codec::h264::BitReader& reader,
                                                IntraPicturePlanes& planes,
                                                const MacroblockPosition& mb, int qp,
                                                unsigned cbp_luma);

// Reads both chroma DC blocks and (cbp_chroma 2) the AC blocks, predicts both chroma planes with
// chroma_pred_mode and adds the residual; qpc[0] for Cb, qpc[1] for Cr.
Status<codec::h264::H264Error> reconstruct_chroma(codec::h264::BitReader& reader,
                                                  IntraPicturePlanes& planes,
                                                  const MacroblockPosition& mb,
                                                  unsigned chroma_pred_mode, unsigned cbp_chroma,
                                                  const std::array<int, 2>& qpc);

}  // namespace tavrinel::sw::h264
