#include "decoder/vulkan/std_parameters.hpp"

#include <array>
#include <cstring>
#include <utility>

namespace tavrinel::decoder::vulkan {
namespace {

// Brace initialisation need not clear the unused bits of a structure's flag words, and the
// driver reads each flag word whole: every structure starts as all-zero bytes.
template <class... T>
void clear_std_bytes(T&... structures) {
    (std::memset(&structures, 0, sizeof structures), ...);
}

template <class Level, std::size_t N>
Level first_level_at_least(const std::array<std::pair<std::uint8_t, Level>, N>& levels, std::uint8_t value) {
    for (const auto& [idc, level] : levels) {
        if (idc >= value) return level;
    }
    return levels.back().second;
}

}  // namespace

StdVideoH264LevelIdc h264_level(std::uint8_t level_idc) {
    static constexpr std::array<std::pair<std::uint8_t, StdVideoH264LevelIdc>, 19> kLevels{{
        {10, STD_VIDEO_H264_LEVEL_IDC_1_0}, {11, STD_VIDEO_H264_LEVEL_IDC_1_1}, {12, STD_VIDEO_H264_LEVEL_IDC_1_2},
        {13, STD_VIDEO_H264_LEVEL_IDC_1_3}, {20, STD_VIDEO_H264_LEVEL_IDC_2_0}, {21, STD_VIDEO_H264_LEVEL_IDC_2_1},
        {22, STD_VIDEO_H264_LEVEL_IDC_2_2}, {30, STD_VIDEO_H264_LEVEL_IDC_3_0}, {31, STD_VIDEO_H264_LEVEL_IDC_3_1},
        {32, STD_VIDEO_H264_LEVEL_IDC_3_2}, {40, STD_VIDEO_H264_LEVEL_IDC_4_0}, {41, STD_VIDEO_H264_LEVEL_IDC_4_1},
        {42, STD_VIDEO_H264_LEVEL_IDC_4_2}, {50, STD_VIDEO_H264_LEVEL_IDC_5_0}, {51, STD_VIDEO_H264_LEVEL_IDC_5_1},
        {52, STD_VIDEO_H264_LEVEL_IDC_5_2}, {60, STD_VIDEO_H264_LEVEL_IDC_6_0}, {61, STD_VIDEO_H264_LEVEL_IDC_6_1},
        {62, STD_VIDEO_H264_LEVEL_IDC_6_2},
    }};
    // Level 1b sits between 1.0 and 1.1; the higher one asks the driver for no less than it needs.
    if (level_idc == 9) return STD_VIDEO_H264_LEVEL_IDC_1_1;
    return first_level_at_least(kLevels, level_idc);
}

StdVideoH265LevelIdc hevc_level(std::uint8_t general_level_idc) {
    static constexpr std::array<std::pair<std::uint8_t, StdVideoH265LevelIdc>, 13> kLevels{{
        {30, STD_VIDEO_H265_LEVEL_IDC_1_0}, {60, STD_VIDEO_H265_LEVEL_IDC_2_0}, {63, STD_VIDEO_H265_LEVEL_IDC_2_1},
        {90, STD_VIDEO_H265_LEVEL_IDC_3_0}, {93, STD_VIDEO_H265_LEVEL_IDC_3_1}, {120, STD_VIDEO_H265_LEVEL_IDC_4_0},
        {123, STD_VIDEO_H265_LEVEL_IDC_4_1}, {150, STD_VIDEO_H265_LEVEL_IDC_5_0}, {153, STD_VIDEO_H265_LEVEL_IDC_5_1},
        {156, STD_VIDEO_H265_LEVEL_IDC_5_2}, {180, STD_VIDEO_H265_LEVEL_IDC_6_0}, {183, STD_VIDEO_H265_LEVEL_IDC_6_1},
        {186, STD_VIDEO_H265_LEVEL_IDC_6_2},
    }};
    return first_level_at_least(kLevels, general_level_idc);
}

StdVideoH264SequenceParameterSet build_h264_sps(const codec::h264::VulkanH264Sps& sps) {
    StdVideoH264SequenceParameterSet out{};
    clear_std_bytes(out);
    out.flags.direct_8x8_inference_flag = 1;
    out.flags.frame_mbs_only_flag = 1;
    out.profile_idc = static_cast<StdVideoH264ProfileIdc>(sps.profile_idc);
    out.level_idc = h264_level(sps.level_idc);
    out.chroma_format_idc = STD_VIDEO_H264_CHROMA_FORMAT_IDC_420;
    out.seq_parameter_set_id = static_cast<std::uint8_t>(sps.seq_parameter_set_id);
    out.log2_max_frame_num_minus4 = static_cast<std::uint8_t>(sps.log2_max_frame_num - 4);
    out.pic_order_cnt_type = STD_VIDEO_H264_POC_TYPE_0;
    out.log2_max_pic_order_cnt_lsb_minus4 = static_cast<std::uint8_t>(sps.log2_max_pic_order_cnt_lsb - 4);
    out.max_num_ref_frames = static_cast<std::uint8_t>(sps.max_num_ref_frames);
    out.pic_width_in_mbs_minus1 = sps.pic_width_in_mbs - 1;
    out.pic_height_in_map_units_minus1 = sps.pic_height_in_map_units - 1;
    return out;
}

StdVideoH264PictureParameterSet build_h264_pps(const codec::h264::VulkanH264Pps& pps) {
    StdVideoH264PictureParameterSet out{};
    clear_std_bytes(out);
    out.flags.entropy_coding_mode_flag = pps.entropy_coding_mode_flag;
    out.flags.weighted_pred_flag = pps.weighted_pred_flag;
    out.flags.constrained_intra_pred_flag = pps.constrained_intra_pred_flag;
    out.flags.deblocking_filter_control_present_flag = pps.deblocking_filter_control_present_flag;
    // Both change how the driver reads slices and macroblocks; left clear, a stream that sets
    // them would be read misaligned.
    out.flags.bottom_field_pic_order_in_frame_present_flag = pps.bottom_field_pic_order_in_frame_present_flag;
    out.flags.transform_8x8_mode_flag = pps.transform_8x8_mode_flag;
    out.seq_parameter_set_id = static_cast<std::uint8_t>(pps.seq_parameter_set_id);
    out.pic_parameter_set_id = static_cast<std::uint8_t>(pps.pic_parameter_set_id);
    out.num_ref_idx_l0_default_active_minus1 = static_cast<std::uint8_t>(pps.num_ref_idx_l0_default_active - 1);
    out.num_ref_idx_l1_default_active_minus1 = static_cast<std::uint8_t>(pps.num_ref_idx_l1_default_active - 1);
    out.weighted_bipred_idc = static_cast<StdVideoH264WeightedBipredIdc>(pps.weighted_bipred_idc);
    out.pic_init_qp_minus26 = static_cast<std::int8_t>(pps.pic_init_qp - 26);
    out.pic_init_qs_minus26 = 0;
    out.chroma_qp_index_offset = static_cast<std::int8_t>(pps.chroma_qp_index_offset);
    out.second_chroma_qp_index_offset = static_cast<std::int8_t>(pps.second_chroma_qp_index_offset);
    return out;
}

StdVideoH265ProfileTierLevel build_hevc_profile_tier_level(const codec::hevc::HevcSps& sps) {
    StdVideoH265ProfileTierLevel out{};
    clear_std_bytes(out);
    out.flags.general_tier_flag = sps.general_tier_flag;
    out.flags.general_progressive_source_flag = sps.general_progressive_source_flag;
    out.flags.general_interlaced_source_flag = sps.general_interlaced_source_flag;
    out.flags.general_non_packed_constraint_flag = sps.general_non_packed_constraint_flag;
    out.flags.general_frame_only_constraint_flag = sps.general_frame_only_constraint_flag;
    out.general_profile_idc = static_cast<StdVideoH265ProfileIdc>(sps.general_profile_idc);
    out.general_level_idc = hevc_level(sps.general_level_idc);
    return out;
}

StdVideoH265DecPicBufMgr build_hevc_dec_pic_buf_mgr(const codec::hevc::HevcSps& sps) {
    StdVideoH265DecPicBufMgr out{};
    clear_std_bytes(out);
    out.max_dec_pic_buffering_minus1[0] = static_cast<std::uint8_t>(sps.sps_max_dec_pic_buffering - 1);
    return out;
}

HevcStdParameters::HevcStdParameters(const codec::hevc::HevcSps& s, const codec::hevc::HevcPps& p)
    : profile_tier_level(build_hevc_profile_tier_level(s)), dec_pic_buf_mgr(build_hevc_dec_pic_buf_mgr(s)) {
    clear_std_bytes(vps, sps, pps);
    vps.flags.vps_temporal_id_nesting_flag = 1;
    vps.vps_video_parameter_set_id = s.sps_video_parameter_set_id;
    vps.pDecPicBufMgr = &dec_pic_buf_mgr;
    vps.pProfileTierLevel = &profile_tier_level;

    sps.flags.amp_enabled_flag = s.amp_enabled_flag;
    sps.flags.sample_adaptive_offset_enabled_flag = s.sample_adaptive_offset_enabled_flag;
    sps.flags.sps_temporal_mvp_enabled_flag = s.sps_temporal_mvp_enabled_flag;
    sps.flags.strong_intra_smoothing_enabled_flag = s.strong_intra_smoothing_enabled_flag;
    sps.chroma_format_idc = STD_VIDEO_H265_CHROMA_FORMAT_IDC_420;
    sps.pic_width_in_luma_samples = s.pic_width_in_luma_samples;
    sps.pic_height_in_luma_samples = s.pic_height_in_luma_samples;
    sps.sps_video_parameter_set_id = s.sps_video_parameter_set_id;
    sps.sps_seq_parameter_set_id = s.sps_seq_parameter_set_id;
    sps.log2_max_pic_order_cnt_lsb_minus4 = static_cast<std::uint8_t>(s.log2_max_pic_order_cnt_lsb - 4);
    sps.log2_min_luma_coding_block_size_minus3 = static_cast<std::uint8_t>(s.log2_min_luma_coding_block_size - 3);
    sps.log2_diff_max_min_luma_coding_block_size = static_cast<std::uint8_t>(s.log2_diff_max_min_luma_coding_block_size);
    sps.log2_min_luma_transform_block_size_minus2 =
        static_cast<std::uint8_t>(s.log2_min_luma_transform_block_size - 2);
    sps.log2_diff_max_min_luma_transform_block_size =
        static_cast<std::uint8_t>(s.log2_diff_max_min_luma_transform_block_size);
    sps.max_transform_hierarchy_depth_inter = static_cast<std::uint8_t>(s.max_transform_hierarchy_depth_inter);
    sps.max_transform_hierarchy_depth_intra = static_cast<std::uint8_t>(s.max_transform_hierarchy_depth_intra);
    sps.pProfileTierLevel = &profile_tier_level;
    sps.pDecPicBufMgr = &dec_pic_buf_mgr;

    pps.flags.dependent_slice_segments_enabled_flag = p.dependent_slice_segments_enabled_flag;
    pps.flags.output_flag_present_flag = p.output_flag_present_flag;
    pps.flags.sign_data_hiding_enabled_flag = p.sign_data_hiding_enabled_flag;
    pps.flags.cabac_init_present_flag = p.cabac_init_present_flag;
    pps.flags.constrained_intra_pred_flag = p.constrained_intra_pred_flag;
    pps.flags.transform_skip_enabled_flag = p.transform_skip_enabled_flag;
    pps.flags.cu_qp_delta_enabled_flag = p.cu_qp_delta_enabled_flag;
    pps.flags.pps_slice_chroma_qp_offsets_present_flag = p.pps_slice_chroma_qp_offsets_present_flag;
    pps.flags.weighted_pred_flag = p.weighted_pred_flag;
    pps.flags.weighted_bipred_flag = p.weighted_bipred_flag;
    pps.flags.transquant_bypass_enabled_flag = p.transquant_bypass_enabled_flag;
    pps.flags.pps_loop_filter_across_slices_enabled_flag = p.pps_loop_filter_across_slices_enabled_flag;
    pps.pps_pic_parameter_set_id = p.pps_pic_parameter_set_id;
    pps.pps_seq_parameter_set_id = p.pps_seq_parameter_set_id;
    pps.sps_video_parameter_set_id = s.sps_video_parameter_set_id;
    pps.num_extra_slice_header_bits = static_cast<std::uint8_t>(p.num_extra_slice_header_bits);
    pps.num_ref_idx_l0_default_active_minus1 = static_cast<std::uint8_t>(p.num_ref_idx_l0_default_active - 1);
    pps.num_ref_idx_l1_default_active_minus1 = static_cast<std::uint8_t>(p.num_ref_idx_l1_default_active - 1);
    pps.init_qp_minus26 = static_cast<std::int8_t>(p.init_qp - 26);
    pps.diff_cu_qp_delta_depth = static_cast<std::uint8_t>(p.diff_cu_qp_delta_depth);
    pps.pps_cb_qp_offset = static_cast<std::int8_t>(p.pps_cb_qp_offset);
    pps.pps_cr_qp_offset = static_cast<std::int8_t>(p.pps_cr_qp_offset);
}

StdVideoAV1ColorConfig build_av1_color_config(const codec::av1::Av1SequenceHeader& header) {
    StdVideoAV1ColorConfig out{};
    clear_std_bytes(out);
    out.flags.color_range = header.color_range;
    out.flags.separate_uv_delta_q = header.separate_uv_delta_q;
    out.BitDepth = 8;
    out.subsampling_x = header.subsampling_x;
    out.subsampling_y = header.subsampling_y;
    out.color_primaries = STD_VIDEO_AV1_COLOR_PRIMARIES_UNSPECIFIED;
    out.transfer_characteristics = STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
    out.matrix_coefficients = STD_VIDEO_AV1_MATRIX_COEFFICIENTS_UNSPECIFIED;
    out.chroma_sample_position = STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_UNKNOWN;
    return out;
}

Av1StdSequence::Av1StdSequence(const codec::av1::Av1SequenceHeader& h) : color_config(build_av1_color_config(h)) {
    clear_std_bytes(timing_info, header);
    StdVideoAV1SequenceHeaderFlags& f = header.flags;
    f.use_128x128_superblock = h.use_128x128_superblock;
    f.enable_filter_intra = h.enable_filter_intra;
    f.enable_intra_edge_filter = h.enable_intra_edge_filter;
    f.enable_interintra_compound = h.enable_interintra_compound;
    f.enable_masked_compound = h.enable_masked_compound;
    f.enable_warped_motion = h.enable_warped_motion;
    f.enable_dual_filter = h.enable_dual_filter;
    f.enable_order_hint = h.enable_order_hint;
    f.enable_jnt_comp = h.enable_jnt_comp;
    f.enable_ref_frame_mvs = h.enable_ref_frame_mvs;
    f.enable_superres = h.enable_superres;
    f.enable_cdef = h.enable_cdef;
    f.enable_restoration = h.enable_restoration;
    header.seq_profile = STD_VIDEO_AV1_PROFILE_MAIN;
    header.frame_width_bits_minus_1 = h.frame_width_bits_minus_1;
    header.frame_height_bits_minus_1 = h.frame_height_bits_minus_1;
    header.max_frame_width_minus_1 = h.max_frame_width_minus_1;
    header.max_frame_height_minus_1 = h.max_frame_height_minus_1;
    header.order_hint_bits_minus_1 = static_cast<std::uint8_t>(h.OrderHintBits == 0 ? 0 : h.OrderHintBits - 1);
    header.seq_force_integer_mv = h.seq_force_integer_mv;
    header.seq_force_screen_content_tools = h.seq_force_screen_content_tools;
    header.pColorConfig = &color_config;
    header.pTimingInfo = &timing_info;
}

}  // namespace tavrinel::decoder::vulkan
