// The bitfields of the Vulkan Video encode declarations against the binary-interface facts: each
// flag set alone (a wider field all ones) in a zeroed structure lands on the mask the Khronos
// headers give, in the 32-bit word at the offset they give. Sizes and offsets are pinned at
// compile time in the header itself.

#include <gtest/gtest.h>

#include "bitfield_fact.hpp"
#include "platform/decl/vulkan_video_encode.hpp"

namespace {

using tavrinel::testing::BitfieldFact;

// The encode structures need their own table because they are not copies of the decode ones, even
// where the names match. The AV1 picture flags agree with the decode structure up to
// reduced_tx_set at bit 16. There the decode side has reference_select at bit 17 and the encode
// side has skip_mode_present, so the shared flags from there up to usesChromaLr sit one bit lower
// here. Bits 27 and 28 then hold show_frame and showable_frame. Flags copied as a whole word from
// one structure to the other would therefore change their meaning from bit 17 on.
TEST(VulkanVideoEncodeDeclarations, BitfieldsSitWhereTheKhronosHeadersPutThem) {
    // The rows cover AV1, H.264 and H.265 in turn, and the columns are structure, field, byte
    // offset, width in bits and mask. A flag name may recur at a different bit:
    // used_for_long_term_reference is 0x4 in the H.265 picture flags but 0x1 in the H.265
    // reference flags. The reserved width is 32 less the number of flags. The H.265 slice segment
    // header has 12 flags, so reserved takes 20 bits and its mask is 0xFFFFF000; the H.265 picture
    // flags number 9, which leaves 23 bits and 0xFFFFFE00. The reserved row thus also confirms
    // that the flags below it take up the expected number of bits.
    const BitfieldFact facts[] = {
        TAV_BITFIELD(StdVideoEncodeAV1OperatingPointInfoFlags, decoder_model_present_for_this_op, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeAV1OperatingPointInfoFlags, low_delay_mode_flag, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeAV1OperatingPointInfoFlags, initial_display_delay_present_for_this_op, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoEncodeAV1OperatingPointInfoFlags, reserved, 0, 29, 0xFFFFFFF8u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, error_resilient_mode, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, disable_cdf_update, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, use_superres, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, render_and_frame_size_different, 0, 1, 0x8u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, allow_screen_content_tools, 0, 1, 0x10u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, is_filter_switchable, 0, 1, 0x20u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, force_integer_mv, 0, 1, 0x40u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, frame_size_override_flag, 0, 1, 0x80u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, buffer_removal_time_present_flag, 0, 1, 0x100u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, allow_intrabc, 0, 1, 0x200u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, frame_refs_short_signaling, 0, 1, 0x400u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, allow_high_precision_mv, 0, 1, 0x800u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, is_motion_mode_switchable, 0, 1, 0x1000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, use_ref_frame_mvs, 0, 1, 0x2000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, disable_frame_end_update_cdf, 0, 1, 0x4000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, allow_warped_motion, 0, 1, 0x8000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, reduced_tx_set, 0, 1, 0x10000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, skip_mode_present, 0, 1, 0x20000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, delta_q_present, 0, 1, 0x40000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, delta_lf_present, 0, 1, 0x80000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, delta_lf_multi, 0, 1, 0x100000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, segmentation_enabled, 0, 1, 0x200000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, segmentation_update_map, 0, 1, 0x400000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, segmentation_temporal_update, 0, 1, 0x800000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, segmentation_update_data, 0, 1, 0x1000000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, UsesLr, 0, 1, 0x2000000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, usesChromaLr, 0, 1, 0x4000000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, show_frame, 0, 1, 0x8000000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, showable_frame, 0, 1, 0x10000000u),
        TAV_BITFIELD(StdVideoEncodeAV1PictureInfoFlags, reserved, 0, 3, 0xE0000000u),
        TAV_BITFIELD(StdVideoEncodeAV1ReferenceInfoFlags, disable_frame_end_update_cdf, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeAV1ReferenceInfoFlags, segmentation_enabled, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeAV1ReferenceInfoFlags, reserved, 0, 30, 0xFFFFFFFCu),
        TAV_BITFIELD(StdVideoEncodeH264SliceHeaderFlags, direct_spatial_mv_pred_flag, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeH264SliceHeaderFlags, num_ref_idx_active_override_flag, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeH264SliceHeaderFlags, reserved, 0, 30, 0xFFFFFFFCu),
        TAV_BITFIELD(StdVideoEncodeH264PictureInfoFlags, IdrPicFlag, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeH264PictureInfoFlags, is_reference, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeH264PictureInfoFlags, no_output_of_prior_pics_flag, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoEncodeH264PictureInfoFlags, long_term_reference_flag, 0, 1, 0x8u),
        TAV_BITFIELD(StdVideoEncodeH264PictureInfoFlags, adaptive_ref_pic_marking_mode_flag, 0, 1, 0x10u),
        TAV_BITFIELD(StdVideoEncodeH264PictureInfoFlags, reserved, 0, 27, 0xFFFFFFE0u),
        TAV_BITFIELD(StdVideoEncodeH264ReferenceInfoFlags, used_for_long_term_reference, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeH264ReferenceInfoFlags, reserved, 0, 31, 0xFFFFFFFEu),
        TAV_BITFIELD(StdVideoEncodeH264ReferenceListsInfoFlags, ref_pic_list_modification_flag_l0, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeH264ReferenceListsInfoFlags, ref_pic_list_modification_flag_l1, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeH264ReferenceListsInfoFlags, reserved, 0, 30, 0xFFFFFFFCu),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, first_slice_segment_in_pic_flag, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, dependent_slice_segment_flag, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, slice_sao_luma_flag, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, slice_sao_chroma_flag, 0, 1, 0x8u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, num_ref_idx_active_override_flag, 0, 1, 0x10u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, mvd_l1_zero_flag, 0, 1, 0x20u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, cabac_init_flag, 0, 1, 0x40u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, cu_chroma_qp_offset_enabled_flag, 0, 1, 0x80u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, deblocking_filter_override_flag, 0, 1, 0x100u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, slice_deblocking_filter_disabled_flag, 0, 1, 0x200u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, collocated_from_l0_flag, 0, 1, 0x400u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, slice_loop_filter_across_slices_enabled_flag, 0, 1, 0x800u),
        TAV_BITFIELD(StdVideoEncodeH265SliceSegmentHeaderFlags, reserved, 0, 20, 0xFFFFF000u),
        TAV_BITFIELD(StdVideoEncodeH265ReferenceListsInfoFlags, ref_pic_list_modification_flag_l0, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeH265ReferenceListsInfoFlags, ref_pic_list_modification_flag_l1, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeH265ReferenceListsInfoFlags, reserved, 0, 30, 0xFFFFFFFCu),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, is_reference, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, IrapPicFlag, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, used_for_long_term_reference, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, discardable_flag, 0, 1, 0x8u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, cross_layer_bla_flag, 0, 1, 0x10u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, pic_output_flag, 0, 1, 0x20u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, no_output_of_prior_pics_flag, 0, 1, 0x40u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, short_term_ref_pic_set_sps_flag, 0, 1, 0x80u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, slice_temporal_mvp_enabled_flag, 0, 1, 0x100u),
        TAV_BITFIELD(StdVideoEncodeH265PictureInfoFlags, reserved, 0, 23, 0xFFFFFE00u),
        TAV_BITFIELD(StdVideoEncodeH265ReferenceInfoFlags, used_for_long_term_reference, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoEncodeH265ReferenceInfoFlags, unused_for_reference, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoEncodeH265ReferenceInfoFlags, reserved, 0, 30, 0xFFFFFFFCu),
    };
    // One comparison serves both kinds of row. A one-bit flag must give a word with a single bit
    // set, such as 0x800 for slice_loop_filter_across_slices_enabled_flag, and a reserved field
    // must give the whole run of bits above the flags. Any stray bit elsewhere in the word also
    // fails, since the full word is compared and not just the bits under the mask. The loop goes
    // on after a mismatch, and the name is printed with it because the two hexadecimal values
    // alone do not tell the structures apart: 0x1 is the first flag of each.
    for (const auto& fact : facts) EXPECT_EQ(fact.word_with_field_set(), fact.mask) << fact.name;
}


}  // namespace
