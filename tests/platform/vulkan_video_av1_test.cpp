// The bitfields of the AV1 Vulkan Video declarations against the binary-interface facts: each
// flag set alone (a wider field all ones) in a zeroed structure lands on the mask the Khronos
// headers give, in the 32-bit word at the offset they give. Sizes and offsets are pinned at
// compile time in the header itself.

#include <gtest/gtest.h>

#include "bitfield_fact.hpp"
#include "platform/decl/vulkan_video_av1.hpp"

namespace {

using tavrinel::testing::BitfieldFact;

// The position of a bitfield cannot be checked with offsetof, and its address cannot be taken, so
// the test has to set the field and read back the word that holds it. The language leaves the
// order in which bitfields fill a word to the implementation, and two swapped one-bit flags leave
// the size of the structure unchanged. A size check would therefore still pass while a driver,
// which reads the word by bit position, took one flag for the other. When a flag is added to or
// moved in the declarations, its row here has to follow.
TEST(VulkanVideoAv1Declarations, BitfieldsSitWhereTheKhronosHeadersPutThem) {
    // A row gives the structure, the field, the byte offset of its word, the width in bits and the
    // expected mask. Every structure here is a single word, so the offset is 0 throughout. Within
    // a structure the masks do not overlap and together fill 32 bits, with the reserved field
    // taking what the named flags leave. The sequence header has 19 flags in bits 0 to 18, so
    // reserved is 32 - 19 = 13 bits wide and its mask is 0xFFF80000. The decode picture flags
    // reach bit 28, which leaves 3 bits and the mask 0xE0000000.
    const BitfieldFact facts[] = {
        TAV_BITFIELD(StdVideoAV1ColorConfigFlags, mono_chrome, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoAV1ColorConfigFlags, color_range, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoAV1ColorConfigFlags, separate_uv_delta_q, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoAV1ColorConfigFlags, color_description_present_flag, 0, 1, 0x8u),
        TAV_BITFIELD(StdVideoAV1ColorConfigFlags, reserved, 0, 28, 0xFFFFFFF0u),
        TAV_BITFIELD(StdVideoAV1TimingInfoFlags, equal_picture_interval, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoAV1TimingInfoFlags, reserved, 0, 31, 0xFFFFFFFEu),
        TAV_BITFIELD(StdVideoAV1LoopFilterFlags, loop_filter_delta_enabled, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoAV1LoopFilterFlags, loop_filter_delta_update, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoAV1LoopFilterFlags, reserved, 0, 30, 0xFFFFFFFCu),
        TAV_BITFIELD(StdVideoAV1QuantizationFlags, using_qmatrix, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoAV1QuantizationFlags, diff_uv_delta, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoAV1QuantizationFlags, reserved, 0, 30, 0xFFFFFFFCu),
        TAV_BITFIELD(StdVideoAV1TileInfoFlags, uniform_tile_spacing_flag, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoAV1TileInfoFlags, reserved, 0, 31, 0xFFFFFFFEu),
        TAV_BITFIELD(StdVideoAV1FilmGrainFlags, chroma_scaling_from_luma, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoAV1FilmGrainFlags, overlap_flag, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoAV1FilmGrainFlags, clip_to_restricted_range, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoAV1FilmGrainFlags, update_grain, 0, 1, 0x8u),
        TAV_BITFIELD(StdVideoAV1FilmGrainFlags, reserved, 0, 28, 0xFFFFFFF0u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, still_picture, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, reduced_still_picture_header, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, use_128x128_superblock, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_filter_intra, 0, 1, 0x8u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_intra_edge_filter, 0, 1, 0x10u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_interintra_compound, 0, 1, 0x20u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_masked_compound, 0, 1, 0x40u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_warped_motion, 0, 1, 0x80u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_dual_filter, 0, 1, 0x100u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_order_hint, 0, 1, 0x200u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_jnt_comp, 0, 1, 0x400u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_ref_frame_mvs, 0, 1, 0x800u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, frame_id_numbers_present_flag, 0, 1, 0x1000u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_superres, 0, 1, 0x2000u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_cdef, 0, 1, 0x4000u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, enable_restoration, 0, 1, 0x8000u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, film_grain_params_present, 0, 1, 0x10000u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, timing_info_present_flag, 0, 1, 0x20000u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, initial_display_delay_present_flag, 0, 1, 0x40000u),
        TAV_BITFIELD(StdVideoAV1SequenceHeaderFlags, reserved, 0, 13, 0xFFF80000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, error_resilient_mode, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, disable_cdf_update, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, use_superres, 0, 1, 0x4u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, render_and_frame_size_different, 0, 1, 0x8u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, allow_screen_content_tools, 0, 1, 0x10u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, is_filter_switchable, 0, 1, 0x20u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, force_integer_mv, 0, 1, 0x40u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, frame_size_override_flag, 0, 1, 0x80u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, buffer_removal_time_present_flag, 0, 1, 0x100u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, allow_intrabc, 0, 1, 0x200u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, frame_refs_short_signaling, 0, 1, 0x400u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, allow_high_precision_mv, 0, 1, 0x800u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, is_motion_mode_switchable, 0, 1, 0x1000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, use_ref_frame_mvs, 0, 1, 0x2000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, disable_frame_end_update_cdf, 0, 1, 0x4000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, allow_warped_motion, 0, 1, 0x8000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, reduced_tx_set, 0, 1, 0x10000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, reference_select, 0, 1, 0x20000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, skip_mode_present, 0, 1, 0x40000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, delta_q_present, 0, 1, 0x80000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, delta_lf_present, 0, 1, 0x100000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, delta_lf_multi, 0, 1, 0x200000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, segmentation_enabled, 0, 1, 0x400000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, segmentation_update_map, 0, 1, 0x800000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, segmentation_temporal_update, 0, 1, 0x1000000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, segmentation_update_data, 0, 1, 0x2000000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, UsesLr, 0, 1, 0x4000000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, usesChromaLr, 0, 1, 0x8000000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, apply_grain, 0, 1, 0x10000000u),
        TAV_BITFIELD(StdVideoDecodeAV1PictureInfoFlags, reserved, 0, 3, 0xE0000000u),
        TAV_BITFIELD(StdVideoDecodeAV1ReferenceInfoFlags, disable_frame_end_update_cdf, 0, 1, 0x1u),
        TAV_BITFIELD(StdVideoDecodeAV1ReferenceInfoFlags, segmentation_enabled, 0, 1, 0x2u),
        TAV_BITFIELD(StdVideoDecodeAV1ReferenceInfoFlags, reserved, 0, 30, 0xFFFFFFFCu),
    };
    // The expectation is not fatal, so one run reports every misplaced field, and the streamed
    // name tells which row it was. The pattern of failures helps to find the cause: with
    // mono_chrome and color_range swapped, just those two rows fail, reading 0x2 and 0x1. A flag
    // left out of the middle of a declaration stops its row from compiling, while an extra one
    // moves the fields after it up by one bit, so that their rows fail together. A reserved field
    // of the wrong width shows as a mask with too few or too many bits set.
    for (const auto& fact : facts) EXPECT_EQ(fact.word_with_field_set(), fact.mask) << fact.name;
}


}  // namespace
