#pragma once
// The sequence parameter set as the Vulkan decoder keeps it: one layer, one temporal sub-layer,
// 8-bit 4:2:0, no scaling lists, no PCM, no long-term or SPS-level reference picture sets.

#include <cstdint>
#include <span>

#include "codec/hevc/hevc_syntax_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::hevc {

// The most pictures the decoded picture buffer holds (and the largest sps_max_dec_pic_buffering
// the session's 8-bit field takes).
inline constexpr std::uint32_t kMaxDpbPictures = 16;

struct HevcSps {
    std::uint32_t pic_width_in_luma_samples = 0;
    std::uint32_t pic_height_in_luma_samples = 0;
    std::uint32_t log2_max_pic_order_cnt_lsb = 0;
    std::uint32_t sps_max_dec_pic_buffering = 0;  // 1 to 16
    std::uint32_t log2_min_luma_coding_block_size = 0;
    std::uint32_t log2_diff_max_min_luma_coding_block_size = 0;
    std::uint32_t log2_min_luma_transform_block_size = 0;
    std::uint32_t log2_diff_max_min_luma_transform_block_size = 0;
    std::uint32_t max_transform_hierarchy_depth_inter = 0;
    std::uint32_t max_transform_hierarchy_depth_intra = 0;
    std::uint8_t sps_video_parameter_set_id = 0;
    std::uint8_t sps_seq_parameter_set_id = 0;  // 0 to 15
    std::uint8_t general_profile_idc = 0;
    std::uint8_t general_level_idc = 0;
    bool general_tier_flag = false;
    bool general_progressive_source_flag = false;
    bool general_interlaced_source_flag = false;
    bool general_non_packed_constraint_flag = false;
    bool general_frame_only_constraint_flag = false;
    bool amp_enabled_flag = false;
    bool sample_adaptive_offset_enabled_flag = false;
    bool sps_temporal_mvp_enabled_flag = false;
    bool strong_intra_smoothing_enabled_flag = false;

    // From the RBSP of an SPS unit; the VUI and extensions are not read.
    static Result<HevcSps, HevcSyntaxError> parse(std::span<const std::uint8_t> rbsp);

    friend bool operator==(const HevcSps&, const HevcSps&) = default;
};

}  // namespace tavrinel::codec::hevc
