#pragma once
// The software H.264 intra picture decoder: one coded I picture (a single CAVLC slice of Intra
// 16x16 and I_PCM macroblocks, 4:2:0, 8 bits, progressive) into a three-plane frame. There is no
// deblocking filter.

#include "codec/h264/h264_error.hpp"
#include "codec/h264/h264_pps.hpp"
#include "codec/h264/h264_sps.hpp"
#include "codec/h264/nal_unit.hpp"
#include "core/result.hpp"
#include "core/video_frame.hpp"

namespace tavrinel::sw::h264 {

// The frame: pts and duration 0, the SPS's display size, Yuv420Planar, Y then U then V tightly
// packed, taken from the window the SPS's cropping leaves. The caller pairs the slice with its
// parameter sets; nothing partial is returned.
Result<VideoFrame, codec::h264::H264Error> decode_intra_picture(const codec::h264::H264Sps& sps,
                                                                const codec::h264::H264Pps& pps,
                                                                const codec::h264::NalUnit& slice);

}  // namespace tavrinel::sw::h264
