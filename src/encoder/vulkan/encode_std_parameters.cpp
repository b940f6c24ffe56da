#include "encoder/vulkan/encode_std_parameters.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tavrinel::encoder::vulkan {

namespace {

// Brace initialisation need not clear the unused bits of a structure's flag words, and the
// driver reads each flag word whole: every structure starts as all-zero bytes.
template <class... T>
void clear_bytes(T&... structures) {
    (std::memset(&structures, 0, sizeof structures), ...);
}

}  // namespace

H264StdParameters::H264StdParameters(std::uint32_t width, std::uint32_t height, bool inter,
                                     StdVideoH264LevelIdc level) {
    clear_bytes(sps, pps);
    sps.flags.direct_8x8_inference_flag = 1;
    sps.flags.frame_mbs_only_flag = 1;
    sps.profile_idc = STD_VIDEO_H264_PROFILE_IDC_BASELINE;
    sps.level_idc = level;
    sps.chroma_format_idc = STD_VIDEO_H264_CHROMA_FORMAT_IDC_420;
    // frame_num counts modulo 65,536 with inter frames, matching the GOP builder.
    sps.log2_max_frame_num_minus4 = inter ? 12 : 0;
    sps.pic_order_cnt_type = STD_VIDEO_H264_POC_TYPE_2;
    sps.max_num_ref_frames = inter ? 1 : 0;
    sps.pic_width_in_mbs_minus1 = width / 16 - 1;
    sps.pic_height_in_map_units_minus1 = height / 16 - 1;
}

std::optional<HevcBlockSizes> hevc_block_sizes(VkFlags ctb_sizes, VkFlags transform_block_sizes) {
    // Bit i of the CTB sizes is a side of 16 << i, of the transform sizes 4 << i.
    if ((ctb_sizes & 0x7u) == 0 || (transform_block_sizes & 0xFu) == 0) return std::nullopt;
    HevcBlockSizes sizes;
    sizes.log2_ctb = 3 + static_cast<std::uint32_t>(std::bit_width(ctb_sizes & 0x7u));
    sizes.log2_min_transform = 2 + static_cast<std::uint32_t>(std::countr_zero(transform_block_sizes & 0xFu));
    sizes.log2_max_transform = sizes.log2_min_transform;
    const std::uint32_t largest = std::min<std::uint32_t>(sizes.log2_ctb, 5);
    while (sizes.log2_max_transform < largest && (transform_block_sizes & (1u << (sizes.log2_max_transform - 1))) != 0) {
        ++sizes.log2_max_transform;
    }
    // H.265 7.4.3.2.1: the smallest transform block is smaller than the smallest coding block,
    // the largest no larger than the CTB.
    sizes.log2_min_coding = std::max<std::uint32_t>(3, sizes.log2_min_transform + 1);
    if (sizes.log2_min_coding > sizes.log2_ctb || sizes.log2_max_transform > largest) return std::nullopt;
    return sizes;
}

HevcStdParameters::HevcStdParameters(std::uint32_t width, std::uint32_t height, bool inter,
                                     StdVideoH265LevelIdc level, const HevcBlockSizes& blocks) {
    clear_bytes(profile_tier_level, dec_pic_buf_mgr, vps, sps, pps);
    profile_tier_level.flags.general_progressive_source_flag = 1;
    profile_tier_level.flags.general_frame_only_constraint_flag = 1;
    profile_tier_level.general_profile_idc = STD_VIDEO_H265_PROFILE_IDC_MAIN;
    profile_tier_level.general_level_idc = level;
    dec_pic_buf_mgr.max_dec_pic_buffering_minus1[0] = inter ? 1 : 0;

    vps.flags.vps_temporal_id_nesting_flag = 1;
    vps.pDecPicBufMgr = &dec_pic_buf_mgr;
    vps.pProfileTierLevel = &profile_tier_level;

    // One sub-layer: temporal ids are nested, as the VPS says (H.265 7.4.3.2.1).
    sps.flags.sps_temporal_id_nesting_flag = 1;
    sps.chroma_format_idc = STD_VIDEO_H265_CHROMA_FORMAT_IDC_420;
    sps.pic_width_in_luma_samples = width;
    sps.pic_height_in_luma_samples = height;
    sps.log2_max_pic_order_cnt_lsb_minus4 = inter ? 12 : 0;
    // The driver's block sizes; a transform tree at most three levels deep, as far as the CTB allows.
    sps.log2_min_luma_coding_block_size_minus3 = static_cast<std::uint8_t>(blocks.log2_min_coding - 3);
    sps.log2_diff_max_min_luma_coding_block_size = static_cast<std::uint8_t>(blocks.log2_ctb - blocks.log2_min_coding);
    sps.log2_min_luma_transform_block_size_minus2 = static_cast<std::uint8_t>(blocks.log2_min_transform - 2);
    sps.log2_diff_max_min_luma_transform_block_size =
        static_cast<std::uint8_t>(blocks.log2_max_transform - blocks.log2_min_transform);
    const auto depth = static_cast<std::uint8_t>(std::min<std::uint32_t>(3, blocks.log2_ctb - blocks.log2_min_transform));
    sps.max_transform_hierarchy_depth_inter = depth;
    sps.max_transform_hierarchy_depth_intra = depth;
    sps.pProfileTierLevel = &profile_tier_level;
    sps.pDecPicBufMgr = &dec_pic_buf_mgr;

    pps.flags.pps_loop_filter_across_slices_enabled_flag = 1;
}

std::uint8_t av1_size_bits_minus_1(std::uint32_t value) {
    if (value <= 1) return 0;
    return static_cast<std::uint8_t>(std::bit_width(value - 1) - 1);
}

Av1StdParameters::Av1StdParameters(std::uint32_t width, std::uint32_t height, bool inter, StdVideoAV1Level level) {
    clear_bytes(color_config, timing_info, sequence_header, operating_point);
    color_config.BitDepth = 8;
    color_config.subsampling_x = 1;
    color_config.subsampling_y = 1;
    color_config.color_primaries = STD_VIDEO_AV1_COLOR_PRIMARIES_UNSPECIFIED;
    color_config.transfer_characteristics = STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
    color_config.matrix_coefficients = STD_VIDEO_AV1_MATRIX_COEFFICIENTS_UNSPECIFIED;
    color_config.chroma_sample_position = STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_UNKNOWN;

    sequence_header.flags.enable_order_hint = 1;
    sequence_header.seq_profile = STD_VIDEO_AV1_PROFILE_MAIN;
    sequence_header.frame_width_bits_minus_1 = av1_size_bits_minus_1(width);
    sequence_header.frame_height_bits_minus_1 = av1_size_bits_minus_1(height);
    sequence_header.max_frame_width_minus_1 = static_cast<std::uint16_t>(width - 1);
    sequence_header.max_frame_height_minus_1 = static_cast<std::uint16_t>(height - 1);
    // 8-bit order hints with inter frames, matching the GOP builder's counter.
    sequence_header.order_hint_bits_minus_1 = inter ? 7 : 6;
    sequence_header.seq_force_integer_mv = STD_VIDEO_AV1_SELECT_INTEGER_MV;
    sequence_header.seq_force_screen_content_tools = STD_VIDEO_AV1_SELECT_SCREEN_CONTENT_TOOLS;
    sequence_header.pColorConfig = &color_config;
    sequence_header.pTimingInfo = &timing_info;

    operating_point.seq_level_idx = static_cast<std::uint8_t>(level);
}

}  // namespace tavrinel::encoder::vulkan
