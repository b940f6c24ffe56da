#include "codec/h264/h264_pps.hpp"

#include "codec/h264/syntax_walk.hpp"

namespace tavrinel::codec::h264 {

namespace {

Status<H264Error> accept_pps(PpsStep step, const PpsElements&, std::uint32_t slice_groups_minus1) {
    switch (step) {
        case PpsStep::SliceGroups:
            if (slice_groups_minus1 != 0) return Err(H264Error::UnsupportedSliceGroups);
            return {};
        case PpsStep::RedundantPicCnt: return {};
        case PpsStep::ScalingMatrix: return Err(H264Error::UnsupportedScalingMatrix);
    }
    return {};
}

}  // namespace

Result<H264Pps, H264Error> H264Pps::parse(std::span<const std::uint8_t> rbsp) {
    const auto elements = walk_pps<H264Error>(rbsp, accept_pps);
    if (!elements) return Err(elements.error());
    H264Pps pps;
    pps.pic_parameter_set_id = elements->pic_parameter_set_id;
    pps.seq_parameter_set_id = elements->seq_parameter_set_id;
    pps.num_ref_idx_l0_default_active = elements->num_ref_idx_l0_default_active;
    pps.num_ref_idx_l1_default_active = elements->num_ref_idx_l1_default_active;
    pps.pic_init_qp = elements->pic_init_qp;
    pps.chroma_qp_index_offset = elements->chroma_qp_index_offset;
    pps.second_chroma_qp_index_offset = elements->second_chroma_qp_index_offset;
    pps.entropy_coding_mode_flag = elements->entropy_coding_mode_flag;
    pps.deblocking_filter_control_present_flag = elements->deblocking_filter_control_present_flag;
    pps.constrained_intra_pred_flag = elements->constrained_intra_pred_flag;
    pps.bottom_field_pic_order_in_frame_present_flag =
        elements->bottom_field_pic_order_in_frame_present_flag;
    pps.redundant_pic_cnt_present_flag = elements->redundant_pic_cnt_present_flag;
    pps.transform_8x8_mode_flag = elements->transform_8x8_mode_flag;
    return pps;
}

}  // namespace tavrinel::codec::h264
