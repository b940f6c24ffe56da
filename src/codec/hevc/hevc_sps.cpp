#include "codec/hevc/hevc_sps.hpp"

#include "codec/hevc/read_helpers.hpp"

namespace tavrinel::codec::hevc {

namespace {

using h264::BitReader;
using h264::H264Error;
using detail::kMaxSpsId;
using detail::read_id;
using detail::read_ue_plus;
using detail::refuse_if_set;

// profile_tier_level(1, 0): the general profile, tier and level, with no sub-layer syntax.
Status<HevcSyntaxError> read_profile_tier_level(BitReader& reader, HevcSps& sps) {
    TAV_H264_CHECK(reader.read_bits(2));  // general_profile_space
    TAV_H264_READ(sps.general_tier_flag, reader.read_flag());
    std::uint32_t value = 0;
    TAV_H264_READ(value, reader.read_bits(5));
    sps.general_profile_idc = static_cast<std::uint8_t>(value);
    TAV_H264_CHECK(reader.read_bits(32));  // general_profile_compatibility_flag[32]
    TAV_H264_READ(sps.general_progressive_source_flag, reader.read_flag());
    TAV_H264_READ(sps.general_interlaced_source_flag, reader.read_flag());
    TAV_H264_READ(sps.general_non_packed_constraint_flag, reader.read_flag());
    TAV_H264_READ(sps.general_frame_only_constraint_flag, reader.read_flag());
    TAV_H264_CHECK(reader.read_bits(32));  // 43 reserved bits and the bit after them
    TAV_H264_CHECK(reader.read_bits(12));
    TAV_H264_READ(value, reader.read_bits(8));
    sps.general_level_idc = static_cast<std::uint8_t>(value);
    return {};
}

// chroma_format_idc to log2_max_pic_order_cnt_lsb_minus4: 8-bit 4:2:0 only.
Status<HevcSyntaxError> read_picture_format(BitReader& reader, HevcSps& sps) {
    std::uint32_t chroma_format_idc = 0;
    TAV_H264_READ(chroma_format_idc, reader.read_ue());
    if (chroma_format_idc == 3 && reader.bits_left() == 0) return Err(H264Error::Truncated);
    if (chroma_format_idc != 1) {
        return Err(HevcSyntaxError::unsupported("only chroma_format_idc == 1 (4:2:0) is supported"));
    }
    TAV_H264_READ(sps.pic_width_in_luma_samples, reader.read_ue());
    TAV_H264_READ(sps.pic_height_in_luma_samples, reader.read_ue());
    bool conformance_window = false;
    TAV_H264_READ(conformance_window, reader.read_flag());
    for (int i = 0; conformance_window && i < 4; ++i) TAV_H264_CHECK(reader.read_ue());
    // The session decodes 8-bit pictures; a deeper stream would come out as garbage.
    std::uint32_t luma_minus8 = 0;
    std::uint32_t chroma_minus8 = 0;
    TAV_H264_READ(luma_minus8, reader.read_ue());
    TAV_H264_READ(chroma_minus8, reader.read_ue());
    if (luma_minus8 != 0 || chroma_minus8 != 0) {
        return Err(HevcSyntaxError::unsupported("only 8-bit samples are supported"));
    }
    return {};
}

// The sub-layer ordering of the one sub-layer, then the block sizes.
Status<HevcSyntaxError> read_sizes(BitReader& reader, HevcSps& sps) {
    TAV_H264_READ(sps.log2_max_pic_order_cnt_lsb, read_ue_plus(reader, 4));
    TAV_H264_CHECK(reader.read_flag());  // sps_sub_layer_ordering_info_present_flag
    TAV_H264_READ(sps.sps_max_dec_pic_buffering, read_ue_plus(reader, 1));
    // The session keeps the count in 8 bits; the standard allows no more than 16 anyway.
    if (sps.sps_max_dec_pic_buffering > kMaxDpbPictures) {
        return Err(HevcSyntaxError::unsupported(
            "sps_max_dec_pic_buffering_minus1 > 15 (more than 16 pictures) is not supported"));
    }
    TAV_H264_CHECK(reader.read_ue());  // sps_max_num_reorder_pics
    TAV_H264_CHECK(reader.read_ue());  // sps_max_latency_increase_plus1
    TAV_H264_READ(sps.log2_min_luma_coding_block_size, read_ue_plus(reader, 3));
    TAV_H264_READ(sps.log2_diff_max_min_luma_coding_block_size, reader.read_ue());
    TAV_H264_READ(sps.log2_min_luma_transform_block_size, read_ue_plus(reader, 2));
    TAV_H264_READ(sps.log2_diff_max_min_luma_transform_block_size, reader.read_ue());
    TAV_H264_READ(sps.max_transform_hierarchy_depth_inter, reader.read_ue());
    TAV_H264_READ(sps.max_transform_hierarchy_depth_intra, reader.read_ue());
    return {};
}

// scaling_list_enabled_flag to strong_intra_smoothing_enabled_flag.
Status<HevcSyntaxError> read_tools(BitReader& reader, HevcSps& sps) {
    TAV_H264_CHECK(refuse_if_set(reader, "scaling_list_enabled_flag == 1 is not supported"));
    TAV_H264_READ(sps.amp_enabled_flag, reader.read_flag());
    TAV_H264_READ(sps.sample_adaptive_offset_enabled_flag, reader.read_flag());
    TAV_H264_CHECK(refuse_if_set(reader, "pcm_enabled_flag == 1 is not supported this round"));
    std::uint32_t sets = 0;
    TAV_H264_READ(sets, reader.read_ue());
    if (sets != 0) {
        return Err(HevcSyntaxError::unsupported(
            "SPS-level num_short_term_ref_pic_sets > 0 is not supported this round"));
    }
    TAV_H264_CHECK(refuse_if_set(
        reader, "long_term_ref_pics_present_flag == 1 is not supported this round"));
    TAV_H264_READ(sps.sps_temporal_mvp_enabled_flag, reader.read_flag());
    TAV_H264_READ(sps.strong_intra_smoothing_enabled_flag, reader.read_flag());
    return {};
}

}  // namespace

Result<HevcSps, HevcSyntaxError> HevcSps::parse(std::span<const std::uint8_t> rbsp) {
    BitReader reader(rbsp);
    HevcSps sps;
    std::uint32_t value = 0;
    TAV_H264_READ(value, reader.read_bits(4));
    sps.sps_video_parameter_set_id = static_cast<std::uint8_t>(value);
    TAV_H264_READ(value, reader.read_bits(3));
    if (value != 0) {
        return Err(HevcSyntaxError::unsupported(
            "sps_max_sub_layers_minus1 != 0 (temporal scalability) is not supported"));
    }
    TAV_H264_CHECK(reader.read_flag());  // sps_temporal_id_nesting_flag
    TAV_H264_CHECK(read_profile_tier_level(reader, sps));
    TAV_H264_READ(sps.sps_seq_parameter_set_id, read_id(reader, kMaxSpsId));
    TAV_H264_CHECK(read_picture_format(reader, sps));
    TAV_H264_CHECK(read_sizes(reader, sps));
    TAV_H264_CHECK(read_tools(reader, sps));
    return sps;
}

}  // namespace tavrinel::codec::hevc
