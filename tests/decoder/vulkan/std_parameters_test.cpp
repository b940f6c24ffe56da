// The parameter sets in the Vulkan Video standard's form, filled from the header readers' records.

#include <gtest/gtest.h>

#include <cstring>

#include "decoder/vulkan/std_parameters.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

template <class Flags>
std::uint32_t word_of(const Flags& flags) {
    static_assert(sizeof(Flags) == 4);
    std::uint32_t word = 0;
    std::memcpy(&word, &flags, 4);
    return word;
}

TEST(StdParameters, H264Levels) {
    const struct {
        std::uint8_t level_idc;
        StdVideoH264LevelIdc level;
    } cases[] = {
        {10, STD_VIDEO_H264_LEVEL_IDC_1_0}, {9, STD_VIDEO_H264_LEVEL_IDC_1_1},  // level 1b
        {31, STD_VIDEO_H264_LEVEL_IDC_3_1}, {40, STD_VIDEO_H264_LEVEL_IDC_4_0}, {62, STD_VIDEO_H264_LEVEL_IDC_6_2},
        {0, STD_VIDEO_H264_LEVEL_IDC_1_0},  {33, STD_VIDEO_H264_LEVEL_IDC_4_0}, {255, STD_VIDEO_H264_LEVEL_IDC_6_2},
    };
    for (const auto& c : cases) EXPECT_EQ(h264_level(c.level_idc), c.level) << int{c.level_idc};
}

TEST(StdParameters, HevcLevels) {
    const struct {
        std::uint8_t general_level_idc;
        StdVideoH265LevelIdc level;
    } cases[] = {
        {0, STD_VIDEO_H265_LEVEL_IDC_1_0},   {30, STD_VIDEO_H265_LEVEL_IDC_1_0},  {31, STD_VIDEO_H265_LEVEL_IDC_2_0},
        {61, STD_VIDEO_H265_LEVEL_IDC_2_1},  {93, STD_VIDEO_H265_LEVEL_IDC_3_1},  {94, STD_VIDEO_H265_LEVEL_IDC_4_0},
        {156, STD_VIDEO_H265_LEVEL_IDC_5_2}, {184, STD_VIDEO_H265_LEVEL_IDC_6_2}, {255, STD_VIDEO_H265_LEVEL_IDC_6_2},
    };
    for (const auto& c : cases) EXPECT_EQ(hevc_level(c.general_level_idc), c.level) << int{c.general_level_idc};
}

TEST(StdParameters, H264SequenceAndPictureParameterSets) {
    codec::h264::VulkanH264Sps sps;
    sps.seq_parameter_set_id = 3;
    sps.profile_idc = 66;
    sps.level_idc = 31;
    sps.log2_max_frame_num = 9;
    sps.log2_max_pic_order_cnt_lsb = 7;
    sps.max_num_ref_frames = 4;
    sps.pic_width_in_mbs = 120;
    sps.pic_height_in_map_units = 68;
    const StdVideoH264SequenceParameterSet s = build_h264_sps(sps);
    EXPECT_EQ(word_of(s.flags), 0x140u);  // direct_8x8_inference_flag, frame_mbs_only_flag
    EXPECT_EQ(s.profile_idc, STD_VIDEO_H264_PROFILE_IDC_BASELINE);
    EXPECT_EQ(s.level_idc, STD_VIDEO_H264_LEVEL_IDC_3_1);
    EXPECT_EQ(s.chroma_format_idc, STD_VIDEO_H264_CHROMA_FORMAT_IDC_420);
    EXPECT_EQ(s.seq_parameter_set_id, 3);
    EXPECT_EQ(s.log2_max_frame_num_minus4, 5);
    EXPECT_EQ(s.pic_order_cnt_type, STD_VIDEO_H264_POC_TYPE_0);
    EXPECT_EQ(s.log2_max_pic_order_cnt_lsb_minus4, 3);
    EXPECT_EQ(s.max_num_ref_frames, 4);
    EXPECT_EQ(s.pic_width_in_mbs_minus1, 119u);
    EXPECT_EQ(s.pic_height_in_map_units_minus1, 67u);
    EXPECT_EQ(s.pScalingLists, nullptr);
    EXPECT_EQ(s.pSequenceParameterSetVui, nullptr);

    codec::h264::VulkanH264Pps pps;
    pps.pic_parameter_set_id = 5;
    pps.seq_parameter_set_id = 3;
    pps.num_ref_idx_l0_default_active = 2;
    pps.num_ref_idx_l1_default_active = 1;
    pps.weighted_bipred_idc = 1;
    pps.pic_init_qp = 20;
    pps.chroma_qp_index_offset = -2;
    pps.second_chroma_qp_index_offset = 5;
    pps.entropy_coding_mode_flag = true;
    pps.deblocking_filter_control_present_flag = true;
    pps.transform_8x8_mode_flag = true;
    pps.constrained_intra_pred_flag = true;
    const StdVideoH264PictureParameterSet p = build_h264_pps(pps);
    EXPECT_TRUE(p.flags.entropy_coding_mode_flag);
    EXPECT_FALSE(p.flags.weighted_pred_flag);
    EXPECT_TRUE(p.flags.deblocking_filter_control_present_flag);
    EXPECT_TRUE(p.flags.transform_8x8_mode_flag);  // read by the driver with every macroblock
    EXPECT_TRUE(p.flags.constrained_intra_pred_flag);  // changes intra prediction in P pictures
    EXPECT_EQ(p.pic_parameter_set_id, 5);
    EXPECT_EQ(p.num_ref_idx_l0_default_active_minus1, 1);
    EXPECT_EQ(p.num_ref_idx_l1_default_active_minus1, 0);
    EXPECT_EQ(p.weighted_bipred_idc, STD_VIDEO_H264_WEIGHTED_BIPRED_IDC_EXPLICIT);
    EXPECT_EQ(p.pic_init_qp_minus26, -6);
    EXPECT_EQ(p.pic_init_qs_minus26, 0);
    EXPECT_EQ(p.chroma_qp_index_offset, -2);
    EXPECT_EQ(p.second_chroma_qp_index_offset, 5);  // Cr's own offset
}

TEST(StdParameters, HevcParameterSetsPointAtTheirParts) {
    codec::hevc::HevcSps sps;
    sps.pic_width_in_luma_samples = 1280;
    sps.pic_height_in_luma_samples = 720;
    sps.log2_max_pic_order_cnt_lsb = 8;
    sps.sps_max_dec_pic_buffering = 5;
    sps.log2_min_luma_coding_block_size = 3;
    sps.log2_diff_max_min_luma_coding_block_size = 3;
    sps.log2_min_luma_transform_block_size = 2;
    sps.log2_diff_max_min_luma_transform_block_size = 3;
    sps.max_transform_hierarchy_depth_inter = 1;
    sps.max_transform_hierarchy_depth_intra = 2;
    sps.sps_video_parameter_set_id = 1;
    sps.sps_seq_parameter_set_id = 4;
    sps.general_profile_idc = 1;
    sps.general_level_idc = 93;
    sps.general_progressive_source_flag = true;
    sps.amp_enabled_flag = true;
    sps.sps_temporal_mvp_enabled_flag = true;
    codec::hevc::HevcPps pps;
    pps.pps_pic_parameter_set_id = 7;
    pps.pps_seq_parameter_set_id = 4;
    pps.num_ref_idx_l0_default_active = 3;
    pps.num_ref_idx_l1_default_active = 1;
    pps.init_qp = 30;
    pps.pps_cb_qp_offset = -1;
    pps.sign_data_hiding_enabled_flag = true;
    pps.pps_loop_filter_across_slices_enabled_flag = true;

    const HevcStdParameters sets(sps, pps);
    EXPECT_TRUE(sets.profile_tier_level.flags.general_progressive_source_flag);
    EXPECT_EQ(sets.profile_tier_level.general_profile_idc, STD_VIDEO_H265_PROFILE_IDC_MAIN);
    EXPECT_EQ(sets.profile_tier_level.general_level_idc, STD_VIDEO_H265_LEVEL_IDC_3_1);
    EXPECT_EQ(sets.dec_pic_buf_mgr.max_dec_pic_buffering_minus1[0], 4);
    EXPECT_EQ(sets.dec_pic_buf_mgr.max_dec_pic_buffering_minus1[1], 0);
    EXPECT_EQ(word_of(sets.vps.flags), 1u);  // vps_temporal_id_nesting_flag
    EXPECT_EQ(sets.vps.vps_video_parameter_set_id, 1);
    EXPECT_EQ(sets.vps.pProfileTierLevel, &sets.profile_tier_level);
    EXPECT_EQ(sets.vps.pDecPicBufMgr, &sets.dec_pic_buf_mgr);
    EXPECT_EQ(sets.vps.pHrdParameters, nullptr);
    EXPECT_TRUE(sets.sps.flags.amp_enabled_flag);
    EXPECT_TRUE(sets.sps.flags.sps_temporal_mvp_enabled_flag);
    EXPECT_FALSE(sets.sps.flags.sample_adaptive_offset_enabled_flag);
    EXPECT_EQ(sets.sps.chroma_format_idc, STD_VIDEO_H265_CHROMA_FORMAT_IDC_420);
    EXPECT_EQ(sets.sps.pic_width_in_luma_samples, 1280u);
    EXPECT_EQ(sets.sps.sps_seq_parameter_set_id, 4);
    EXPECT_EQ(sets.sps.log2_max_pic_order_cnt_lsb_minus4, 4);
    EXPECT_EQ(sets.sps.log2_min_luma_coding_block_size_minus3, 0);
    EXPECT_EQ(sets.sps.log2_min_luma_transform_block_size_minus2, 0);
    EXPECT_EQ(sets.sps.max_transform_hierarchy_depth_intra, 2);
    EXPECT_EQ(sets.sps.pProfileTierLevel, &sets.profile_tier_level);
    EXPECT_EQ(sets.sps.pShortTermRefPicSet, nullptr);
    EXPECT_TRUE(sets.pps.flags.sign_data_hiding_enabled_flag);
    EXPECT_TRUE(sets.pps.flags.pps_loop_filter_across_slices_enabled_flag);
    EXPECT_FALSE(sets.pps.flags.tiles_enabled_flag);
    EXPECT_EQ(sets.pps.pps_pic_parameter_set_id, 7);
    EXPECT_EQ(sets.pps.sps_video_parameter_set_id, 1);
    EXPECT_EQ(sets.pps.num_ref_idx_l0_default_active_minus1, 2);
    EXPECT_EQ(sets.pps.init_qp_minus26, 4);
    EXPECT_EQ(sets.pps.pps_cb_qp_offset, -1);
}

TEST(StdParameters, Av1SequenceHeader) {
    codec::av1::Av1SequenceHeader header;
    header.max_frame_width_minus_1 = 1919;
    header.max_frame_height_minus_1 = 1079;
    header.frame_width_bits_minus_1 = 10;
    header.frame_height_bits_minus_1 = 10;
    header.seq_force_screen_content_tools = 2;
    header.seq_force_integer_mv = 2;
    header.enable_cdef = true;
    header.enable_order_hint = true;
    header.color_range = true;
    for (const auto& [order_hint_bits, minus_1] : {std::pair{0u, 0}, {1u, 0}, {7u, 6}}) {
        header.OrderHintBits = order_hint_bits;
        const Av1StdSequence std_sequence(header);
        const StdVideoAV1SequenceHeader& h = std_sequence.header;
        EXPECT_EQ(h.order_hint_bits_minus_1, minus_1);
        EXPECT_TRUE(h.flags.enable_cdef);
        EXPECT_TRUE(h.flags.enable_order_hint);
        EXPECT_FALSE(h.flags.still_picture);
        EXPECT_FALSE(h.flags.film_grain_params_present);
        EXPECT_EQ(h.seq_profile, STD_VIDEO_AV1_PROFILE_MAIN);
        EXPECT_EQ(h.max_frame_width_minus_1, 1919);
        EXPECT_EQ(h.seq_force_screen_content_tools, 2);
        EXPECT_EQ(h.pColorConfig, &std_sequence.color_config);
        EXPECT_EQ(h.pTimingInfo, &std_sequence.timing_info);
        EXPECT_EQ(std_sequence.timing_info.time_scale, 0u);
        const StdVideoAV1ColorConfig& c = std_sequence.color_config;
        EXPECT_EQ(word_of(c.flags), 0x2u);  // color_range
        EXPECT_EQ(c.BitDepth, 8);
        EXPECT_EQ(c.subsampling_x, 1);
        EXPECT_EQ(c.color_primaries, STD_VIDEO_AV1_COLOR_PRIMARIES_UNSPECIFIED);
        EXPECT_EQ(c.matrix_coefficients, STD_VIDEO_AV1_MATRIX_COEFFICIENTS_UNSPECIFIED);
        EXPECT_EQ(c.chroma_sample_position, STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_UNKNOWN);
    }
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan
