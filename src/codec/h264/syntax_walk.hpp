#pragma once
// The H.264 parameter set and slice header syntax, walked once for both header readers: the
// software intra decoder's and the one that accepts P slices. Each reader keeps what it needs of
// the elements and answers at the named steps whether it accepts what was read so far, so its
// refusals come at the point where the syntax shows them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/h264/bit_reader.hpp"
#include "codec/h264/h264_error.hpp"
#include "codec/h264/nal_unit.hpp"
#include "codec/h264/read_macros.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

// The largest log2_max_frame_num, log2_max_pic_order_cnt_lsb and max_num_ref_frames the standard
// allows; past them later shifts and counts overflow.
inline constexpr std::uint32_t kMaxLog2FrameNum = 16;
inline constexpr std::uint32_t kMaxLog2PicOrderCntLsb = 16;
inline constexpr std::uint32_t kMaxNumRefFrames = 16;

struct SpsElements {
    std::uint8_t profile_idc = 0;
    std::uint8_t constraint_flags = 0;  // constraint_set0_flag to constraint_set5_flag, bits 5..0
    std::uint8_t level_idc = 0;
    std::uint32_t seq_parameter_set_id = 0;
    std::uint32_t chroma_format_idc = 1;
    bool separate_colour_plane_flag = false;
    std::uint32_t bit_depth_luma_minus8 = 0;
    std::uint32_t bit_depth_chroma_minus8 = 0;
    bool seq_scaling_matrix_present_flag = false;
    std::uint32_t log2_max_frame_num = 0;
    std::uint32_t pic_order_cnt_type = 0;
    std::uint32_t log2_max_pic_order_cnt_lsb = 0;  // 0 unless pic_order_cnt_type is 0
    std::uint32_t max_num_ref_frames = 0;
    std::uint32_t pic_width_in_mbs_minus1 = 0;
    std::uint32_t pic_height_in_map_units_minus1 = 0;
    bool frame_mbs_only_flag = true;
    std::uint32_t crop_left = 0;
    std::uint32_t crop_right = 0;
    std::uint32_t crop_top = 0;
    std::uint32_t crop_bottom = 0;
};

// Where a reader is asked whether it accepts the SPS read so far.
enum class SpsStep : std::uint8_t {
    Format,           // after chroma format, bit depths and the scaling matrix
    PocType,          // right after pic_order_cnt_type
    PicOrderCnt,      // after the elements of the picture order count type
    PictureSize,      // after pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1
    FrameMbsOnly,     // after frame_mbs_only_flag
};

// The profiles whose SPS carries chroma_format_idc, the bit depths and the scaling matrix.
bool sps_has_format_elements(std::uint8_t profile_idc);

// scaling_list_present_flag for each of `lists` lists and the lists present, nothing kept.
Status<H264Error> skip_scaling_matrix(BitReader& reader, std::uint32_t lists);
// One scaling list of `size` (16 or 64) entries, nothing kept.
Status<H264Error> parse_scaling_list(BitReader& reader, std::uint32_t size);

// check(step, elements) -> Status<E>; E is built from an H264Error.
template <class E, class Check>
Result<SpsElements, E> walk_sps(std::span<const std::uint8_t> rbsp, Check&& check) {
    if (rbsp.size() < 3) return Err(E(H264Error::Truncated));
    SpsElements sps;
    sps.profile_idc = rbsp[0];
    sps.constraint_flags = static_cast<std::uint8_t>(rbsp[1] >> 2);
    sps.level_idc = rbsp[2];
    BitReader reader(rbsp.subspan(3));
    TAV_H264_READ(sps.seq_parameter_set_id, reader.read_ue());
    if (sps_has_format_elements(sps.profile_idc)) {
        TAV_H264_READ(sps.chroma_format_idc, reader.read_ue());
        if (sps.chroma_format_idc == 3) {
            TAV_H264_READ(sps.separate_colour_plane_flag, reader.read_flag());
        }
        TAV_H264_READ(sps.bit_depth_luma_minus8, reader.read_ue());
        TAV_H264_READ(sps.bit_depth_chroma_minus8, reader.read_ue());
        TAV_H264_CHECK(reader.read_flag());  // qpprime_y_zero_transform_bypass_flag
        TAV_H264_READ(sps.seq_scaling_matrix_present_flag, reader.read_flag());
        if (sps.seq_scaling_matrix_present_flag) {
            TAV_H264_CHECK(skip_scaling_matrix(reader, sps.chroma_format_idc == 3 ? 12 : 8));
        }
    }
    TAV_H264_CHECK(check(SpsStep::Format, sps));

    std::uint32_t log2_max_frame_num_minus4 = 0;
    TAV_H264_READ(log2_max_frame_num_minus4, reader.read_ue());
    if (log2_max_frame_num_minus4 > kMaxLog2FrameNum - 4) return Err(E(H264Error::FieldOverflow));
    sps.log2_max_frame_num = log2_max_frame_num_minus4 + 4;

    TAV_H264_READ(sps.pic_order_cnt_type, reader.read_ue());
    TAV_H264_CHECK(check(SpsStep::PocType, sps));
    if (sps.pic_order_cnt_type == 0) {
        std::uint32_t lsb_minus4 = 0;
        TAV_H264_READ(lsb_minus4, reader.read_ue());
        if (lsb_minus4 > kMaxLog2PicOrderCntLsb - 4) return Err(E(H264Error::FieldOverflow));
        sps.log2_max_pic_order_cnt_lsb = lsb_minus4 + 4;
    } else if (sps.pic_order_cnt_type == 1) {
        TAV_H264_CHECK(reader.read_flag());  // delta_pic_order_always_zero_flag
        TAV_H264_CHECK(reader.read_se());    // offset_for_non_ref_pic
        TAV_H264_CHECK(reader.read_se());    // offset_for_top_to_bottom_field
        std::uint32_t cycle = 0;
        TAV_H264_READ(cycle, reader.read_ue());
        // Each offset takes at least one bit, so the data bounds the loop.
        for (std::uint32_t i = 0; i < cycle; ++i) TAV_H264_CHECK(reader.read_se());
    }
    TAV_H264_CHECK(check(SpsStep::PicOrderCnt, sps));

    TAV_H264_READ(sps.max_num_ref_frames, reader.read_ue());
    if (sps.max_num_ref_frames > kMaxNumRefFrames) return Err(E(H264Error::FieldOverflow));
    TAV_H264_CHECK(reader.read_flag());  // gaps_in_frame_num_value_allowed_flag
    TAV_H264_READ(sps.pic_width_in_mbs_minus1, reader.read_ue());
    TAV_H264_READ(sps.pic_height_in_map_units_minus1, reader.read_ue());
    TAV_H264_CHECK(check(SpsStep::PictureSize, sps));
    TAV_H264_READ(sps.frame_mbs_only_flag, reader.read_flag());
    TAV_H264_CHECK(check(SpsStep::FrameMbsOnly, sps));
    if (!sps.frame_mbs_only_flag) TAV_H264_CHECK(reader.read_flag());  // mb_adaptive_frame_field
    TAV_H264_CHECK(reader.read_flag());  // direct_8x8_inference_flag
    bool cropping = false;
    TAV_H264_READ(cropping, reader.read_flag());
    if (cropping) {
        TAV_H264_READ(sps.crop_left, reader.read_ue());
        TAV_H264_READ(sps.crop_right, reader.read_ue());
        TAV_H264_READ(sps.crop_top, reader.read_ue());
        TAV_H264_READ(sps.crop_bottom, reader.read_ue());
    }
    return sps;
}

struct PpsElements {
    std::uint32_t pic_parameter_set_id = 0;
    std::uint32_t seq_parameter_set_id = 0;
    bool entropy_coding_mode_flag = false;
    bool bottom_field_pic_order_in_frame_present_flag = false;
    std::uint32_t num_ref_idx_l0_default_active = 0;
    std::uint32_t num_ref_idx_l1_default_active = 0;
    bool weighted_pred_flag = false;
    std::uint32_t weighted_bipred_idc = 0;
    std::int32_t pic_init_qp = 0;
    std::int32_t chroma_qp_index_offset = 0;
    bool deblocking_filter_control_present_flag = false;
    bool constrained_intra_pred_flag = false;
    bool redundant_pic_cnt_present_flag = false;
    bool transform_8x8_mode_flag = false;
    std::int32_t second_chroma_qp_index_offset = 0;  // chroma_qp_index_offset when absent
};

enum class PpsStep : std::uint8_t {
    SliceGroups,       // after num_slice_groups_minus1 (kept in `slice_groups_minus1`)
    RedundantPicCnt,   // after redundant_pic_cnt_present_flag
    ScalingMatrix,     // when pic_scaling_matrix_present_flag is 1
};

// check(step, elements, slice_groups_minus1) -> Status<E>.
template <class E, class Check>
Result<PpsElements, E> walk_pps(std::span<const std::uint8_t> rbsp, Check&& check) {
    BitReader reader(rbsp);
    PpsElements pps;
    TAV_H264_READ(pps.pic_parameter_set_id, reader.read_ue());
    TAV_H264_READ(pps.seq_parameter_set_id, reader.read_ue());
    TAV_H264_READ(pps.entropy_coding_mode_flag, reader.read_flag());
    TAV_H264_READ(pps.bottom_field_pic_order_in_frame_present_flag, reader.read_flag());
    std::uint32_t slice_groups_minus1 = 0;
    TAV_H264_READ(slice_groups_minus1, reader.read_ue());
    TAV_H264_CHECK(check(PpsStep::SliceGroups, pps, slice_groups_minus1));
    for (std::uint32_t* count : {&pps.num_ref_idx_l0_default_active,
                                 &pps.num_ref_idx_l1_default_active}) {
        std::uint32_t minus1 = 0;
        TAV_H264_READ(minus1, reader.read_ue());
        if (minus1 == UINT32_MAX) return Err(E(H264Error::FieldOverflow));
        *count = minus1 + 1;
    }
    TAV_H264_READ(pps.weighted_pred_flag, reader.read_flag());
    TAV_H264_READ(pps.weighted_bipred_idc, reader.read_bits(2));
    std::int32_t pic_init_qp_minus26 = 0;
    TAV_H264_READ(pic_init_qp_minus26, reader.read_se());
    TAV_H264_CHECK(reader.read_se());  // pic_init_qs_minus26
    TAV_H264_READ(pps.chroma_qp_index_offset, reader.read_se());
    TAV_H264_READ(pps.deblocking_filter_control_present_flag, reader.read_flag());
    TAV_H264_READ(pps.constrained_intra_pred_flag, reader.read_flag());
    TAV_H264_READ(pps.redundant_pic_cnt_present_flag, reader.read_flag());
    TAV_H264_CHECK(check(PpsStep::RedundantPicCnt, pps, slice_groups_minus1));
    if (__builtin_add_overflow(pic_init_qp_minus26, 26, &pps.pic_init_qp)) {
        return Err(E(H264Error::FieldOverflow));
    }
    pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
    if (reader.more_rbsp_data()) {
        TAV_H264_READ(pps.transform_8x8_mode_flag, reader.read_flag());
        bool scaling_matrix = false;
        TAV_H264_READ(scaling_matrix, reader.read_flag());
        if (scaling_matrix) TAV_H264_CHECK(check(PpsStep::ScalingMatrix, pps, slice_groups_minus1));
        TAV_H264_READ(pps.second_chroma_qp_index_offset, reader.read_se());
    }
    return pps;
}

// What the slice header walk needs of the active parameter sets.
struct SliceSyntaxContext {
    std::uint32_t log2_max_frame_num = 0;
    std::uint32_t log2_max_pic_order_cnt_lsb = 0;
    bool bottom_field_pic_order_in_frame_present_flag = false;
    bool redundant_pic_cnt_present_flag = false;
    bool entropy_coding_mode_flag = false;
    bool weighted_pred_flag = false;
    bool deblocking_filter_control_present_flag = false;
    std::uint32_t num_ref_idx_l0_default_active = 0;
};

struct RefPicListModification {
    std::uint32_t modification_of_pic_nums_idc = 0;
    std::uint32_t abs_diff_pic_num_minus1 = 0;

    friend bool operator==(const RefPicListModification&,
                           const RefPicListModification&) = default;
};

inline constexpr std::uint8_t kSliceP = 0;
inline constexpr std::uint8_t kSliceI = 2;

struct SliceElements {
    std::uint32_t first_mb_in_slice = 0;
    std::uint8_t slice_class = kSliceI;  // slice_type modulo 5
    std::uint32_t pic_parameter_set_id = 0;
    std::uint32_t frame_num = 0;
    std::optional<std::uint32_t> idr_pic_id;
    std::uint32_t pic_order_cnt_lsb = 0;
    std::uint32_t num_ref_idx_l0_active = 0;
    std::vector<RefPicListModification> ref_pic_list_modification_l0;
    std::int32_t slice_qp_delta = 0;
    // 0 (the default without the PPS's control flag): the loop filter runs; 1: it is off.
    std::uint32_t disable_deblocking_filter_idc = 0;
};

enum class SliceStep : std::uint8_t {
    FirstMb,        // after first_mb_in_slice
    SliceType,      // after slice_type (slice_class set)
    Modification,   // after each modification_of_pic_nums_idc (the last entry of the list)
};

// dec_ref_pic_marking with its memory management operations, nothing kept.
Status<H264Error> parse_dec_ref_pic_marking(BitReader& reader, bool idr);

// The walk of a P slice's pred_weight_table for 4:2:0 pictures, nothing kept.
Status<H264Error> skip_pred_weight_table(BitReader& reader, std::uint32_t num_ref_idx_l0_active);

// The slice header from first_mb_in_slice to the slice data. check(step, elements) -> Status<E>;
// mark(reader, idr) -> Status<E> walks dec_ref_pic_marking. Slices other than I and P must be
// refused at SliceType.
template <class E, class Check, class Mark>
Result<SliceElements, E> walk_slice_header(BitReader& reader, const SliceSyntaxContext& context,
                                           NalKind kind, std::uint8_t nal_ref_idc, Check&& check,
                                           Mark&& mark) {
    SliceElements slice;
    TAV_H264_READ(slice.first_mb_in_slice, reader.read_ue());
    TAV_H264_CHECK(check(SliceStep::FirstMb, slice));
    std::uint32_t slice_type = 0;
    TAV_H264_READ(slice_type, reader.read_ue());
    slice.slice_class = static_cast<std::uint8_t>(slice_type % 5);
    TAV_H264_CHECK(check(SliceStep::SliceType, slice));
    TAV_H264_READ(slice.pic_parameter_set_id, reader.read_ue());
    TAV_H264_READ(slice.frame_num, reader.read_bits(context.log2_max_frame_num));
    const bool idr = kind == NalKind::IdrSlice;
    if (idr) {
        std::uint32_t idr_pic_id = 0;
        TAV_H264_READ(idr_pic_id, reader.read_ue());
        slice.idr_pic_id = idr_pic_id;
    }
    TAV_H264_READ(slice.pic_order_cnt_lsb, reader.read_bits(context.log2_max_pic_order_cnt_lsb));
    if (context.bottom_field_pic_order_in_frame_present_flag) {
        TAV_H264_CHECK(reader.read_se());  // delta_pic_order_cnt_bottom
    }
    if (context.redundant_pic_cnt_present_flag) TAV_H264_CHECK(reader.read_ue());
    if (slice.slice_class == kSliceP) {
        slice.num_ref_idx_l0_active = context.num_ref_idx_l0_default_active;
        bool override_flag = false;
        TAV_H264_READ(override_flag, reader.read_flag());
        if (override_flag) {
            std::uint32_t minus1 = 0;
            TAV_H264_READ(minus1, reader.read_ue());
            if (minus1 == UINT32_MAX) return Err(E(H264Error::FieldOverflow));
            slice.num_ref_idx_l0_active = minus1 + 1;
        }
        bool modification = false;
        TAV_H264_READ(modification, reader.read_flag());
        while (modification) {
            RefPicListModification entry;
            TAV_H264_READ(entry.modification_of_pic_nums_idc, reader.read_ue());
            if (entry.modification_of_pic_nums_idc == 3) break;
            slice.ref_pic_list_modification_l0.push_back(entry);
            TAV_H264_CHECK(check(SliceStep::Modification, slice));
            TAV_H264_READ(slice.ref_pic_list_modification_l0.back().abs_diff_pic_num_minus1,
                          reader.read_ue());
        }
        if (context.weighted_pred_flag) {
            TAV_H264_CHECK(skip_pred_weight_table(reader, slice.num_ref_idx_l0_active));
        }
    }
    if (nal_ref_idc != 0) TAV_H264_CHECK(mark(reader, idr));
    if (context.entropy_coding_mode_flag && slice.slice_class != kSliceI) {
        TAV_H264_CHECK(reader.read_ue());  // cabac_init_idc
    }
    TAV_H264_READ(slice.slice_qp_delta, reader.read_se());
    if (context.deblocking_filter_control_present_flag) {
        TAV_H264_READ(slice.disable_deblocking_filter_idc, reader.read_ue());
        if (slice.disable_deblocking_filter_idc != 1) {
            TAV_H264_CHECK(reader.read_se());  // slice_alpha_c0_offset_div2
            TAV_H264_CHECK(reader.read_se());  // slice_beta_offset_div2
        }
    }
    return slice;
}

}  // namespace tavrinel::codec::h264
