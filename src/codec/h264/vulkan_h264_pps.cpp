/*
 * Reads a PPS for the Vulkan decoder by running walk_pps with a callback that refuses unsupported
 * syntax, then copying the elements into a VulkanH264Pps. Refusals and malformed data both come
 * back as H264SyntaxError, and no partly filled result is returned.
 */
#include "codec/h264/vulkan_h264_pps.hpp"

#include "codec/h264/syntax_walk.hpp"

namespace tavrinel::codec::h264 {

namespace {

Status<H264SyntaxError> accept_vulkan_pps(PpsStep step, const PpsElements& pps,
                               std::uint32_t slice_groups_minus1) {
    switch (step) {
        case PpsStep::SliceGroups:
            // This must stop the walk: walk_pps has no reads for the slice group map that would
            // follow, so going on would misread the remaining fields.
            if (slice_groups_minus1 != 0) {
                return Err(H264SyntaxError::unsupported(
                    "num_slice_groups_minus1 > 0 (multiple slice groups) is not supported"));
            }
            return {};
        case PpsStep::RedundantPicCnt:
            if (pps.redundant_pic_cnt_present_flag) {
                return Err(
                    H264SyntaxError::unsupported("redundant_pic_cnt_present_flag is not supported"));
            }
            return {};
        case PpsStep::ScalingMatrix:
            // Accepting would need new reads in walk_pps, which takes the next bits as
            // second_chroma_qp_index_offset without skipping any lists.
            return Err(H264SyntaxError::unsupported("scaling matrices are not supported"));
    }
    return {};
}

}  // namespace

Result<VulkanH264Pps, H264SyntaxError> VulkanH264Pps::parse(std::span<const std::uint8_t> rbsp) {
    // The first refusal wins, so a PPS with both slice groups and a scaling matrix reports the
    // slice groups.
    const auto elements = walk_pps<H264SyntaxError>(rbsp, accept_vulkan_pps);
    if (!elements) return Err(elements.error());
    VulkanH264Pps pps;
    pps.pic_parameter_set_id = elements->pic_parameter_set_id;
    pps.seq_parameter_set_id = elements->seq_parameter_set_id;
    // The walk has already added the offsets: a coded 0 arrives as 1 active reference, and
    // pic_init_qp_minus26 of -3 as pic_init_qp 23.
    pps.num_ref_idx_l0_default_active = elements->num_ref_idx_l0_default_active;
    pps.num_ref_idx_l1_default_active = elements->num_ref_idx_l1_default_active;
    pps.weighted_bipred_idc = elements->weighted_bipred_idc;
    pps.pic_init_qp = elements->pic_init_qp;
    pps.chroma_qp_index_offset = elements->chroma_qp_index_offset;
    pps.second_chroma_qp_index_offset = elements->second_chroma_qp_index_offset;
    pps.entropy_coding_mode_flag = elements->entropy_coding_mode_flag;
    pps.weighted_pred_flag = elements->weighted_pred_flag;
    pps.constrained_intra_pred_flag = elements->constrained_intra_pred_flag;
    pps.deblocking_filter_control_present_flag = elements->deblocking_filter_control_present_flag;
    pps.bottom_field_pic_order_in_frame_present_flag =
        elements->bottom_field_pic_order_in_frame_present_flag;
    pps.transform_8x8_mode_flag = elements->transform_8x8_mode_flag;
    return pps;
}

}  // namespace tavrinel::codec::h264
