#pragma once
// Intra 16x16 luma prediction and 8x8 chroma prediction of one macroblock, written into its area of
// the plane. Every earlier macroblock of the picture is available; the picture edges are not.

#include <cstddef>
#include <cstdint>

#include "codec/h264/h264_error.hpp"
#include "core/result.hpp"
#include "sw/h264/intra_picture_planes.hpp"

namespace tavrinel::sw::h264 {

// `origin`: the macroblock's top left sample, its neighbours at the usual offsets in a plane of
// `stride`; `mb` tells which of them exist.
// mode: Intra16x16PredMode, 0 vertical, 1 horizontal, 2 DC, 3 plane.
Status<codec::h264::H264Error> predict_intra_16x16(std::uint8_t* origin, std::size_t stride,
                                                   const MacroblockPosition& mb, unsigned mode);

// mode: intra_chroma_pred_mode, 0 DC, 1 horizontal, 2 vertical, 3 plane.
Status<codec::h264::H264Error> predict_intra_chroma(std::uint8_t* origin, std::size_t stride,
                                                    const MacroblockPosition& mb, unsigned mode);

}  // namespace tavrinel::sw::h264
