#pragma once
// The picture parameter set as the software intra decoder needs it.

#include <cstdint>
#include <span>

#include "codec/h264/h264_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

struct H264Pps {
    std::uint32_t pic_parameter_set_id = 0;
    std::uint32_t seq_parameter_set_id = 0;
    std::uint32_t num_ref_idx_l0_default_active = 0;
    std::uint32_t num_ref_idx_l1_default_active = 0;
    std::int32_t pic_init_qp = 0;
    std::int32_t chroma_qp_index_offset = 0;         // for Cb
    std::int32_t second_chroma_qp_index_offset = 0;  // for Cr; chroma_qp_index_offset when absent
    bool entropy_coding_mode_flag = false;
    bool deblocking_filter_control_present_flag = false;
    bool constrained_intra_pred_flag = false;
    // Each adds an element to the slice header.
    bool bottom_field_pic_order_in_frame_present_flag = false;
    bool redundant_pic_cnt_present_flag = false;
    bool transform_8x8_mode_flag = false;

    // The RBSP of a PPS unit. A picture scaling matrix is refused (UnsupportedScalingMatrix).
    static Result<H264Pps, H264Error> parse(std::span<const std::uint8_t> rbsp);

    friend bool operator==(const H264Pps&, const H264Pps&) = default;
};

}  // namespace tavrinel::codec::h264
