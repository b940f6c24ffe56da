// The scripted driver's video encode: the encode feedback query pool, the buffer-to-image upload
// and the buffer fill, vkCmdEncodeVideoKHR and vkGetEncodedVideoSessionParametersKHR. Written from
// the Vulkan specification (VK_KHR_video_encode_queue and its H.264, H.265 and AV1 extensions,
// chapters "Video Encode Operations" and "Queries", vkCmdCopyBufferToImage, vkCmdFillBuffer);
// every check names the valid-usage rule it stands for. The parameter sets are written from the
// Std structures by the codec specifications' syntax (H.264 7.3.2.1/7.3.2.2, H.265 7.3.2.1-7.3.2.3
// and 7.3.3, AV1 5.5), so a reader of those formats can check them field by field. An encode
// writes fake_encoded_payload: a picture header of its codec, then counting bytes.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/vulkan/fake_vulkan_objects.hpp"

namespace tavrinel::fakes::vulkan {
namespace objects {
namespace {

// Bits, most significant first, with the exp-Golomb codes of H.264 and H.265.
class BitWriter {
public:
    // Writes the lowest `bits` bits of the value, highest of them first, so put(5, 3) gives 1, 0,
    // 1. A width of 0 writes nothing, which ue relies on for its empty prefix.
    void put(std::uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) bit(static_cast<std::uint32_t>((value >> i) & 1u));
    }
    void ue(std::uint32_t value) {
        // The sum is made in 64 bits so that the largest 32-bit value does not wrap to 0. The loop
        // then finds the position of the highest set bit. For 3, v is 4 and length is 2, so two
        // zeros and the three bits 100 come out, giving 00100.
        const std::uint64_t v = std::uint64_t{value} + 1;
        int length = 0;
        while ((v >> length) > 1) ++length;
        put(0, length);
        put(v, length + 1);
    }
    void se(std::int32_t value) {
        // Maps signed values onto the unsigned code in the order 0, 1, -1, 2, -2: 1 becomes 1, -1
        // becomes 2, 2 becomes 3 and -2 becomes 4.
        ue(value > 0 ? static_cast<std::uint32_t>(2 * value - 1) : static_cast<std::uint32_t>(-2 * std::int64_t{value}));
    }
    void flag(bool value) { put(value ? 1 : 0, 1); }
    // rbsp_trailing_bits (and AV1's trailing_bits): a one, then zeros to the byte boundary.
    std::vector<std::uint8_t> finish() {
        // The one bit is written even when the data already ends on a byte boundary, which then
        // adds a whole byte 0x80. Five bits 10110 end as 10110100, or 0xB4. The last byte is
        // therefore never zero, as the end of a NAL unit requires.
        bit(1);
        while (count_ % 8 != 0) bit(0);
        return bytes_;
    }

private:
    void bit(std::uint32_t b) {
        // A fresh zero byte is appended before the first bit of each group of eight, so back() is
        // valid below and only one bits need to be stored.
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (b != 0) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (count_ % 8));
        ++count_;
    }
    std::vector<std::uint8_t> bytes_;
    // Bits written so far, not bytes. Its remainder by 8 is the position inside the last byte of
    // bytes_.
    std::size_t count_ = 0;
};

// A NAL unit after a four-byte start code, with emulation prevention.
void append_nal(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> header,
                const std::vector<std::uint8_t>& rbsp) {
    // The start code and header are copied as they are. Only the payload is escaped, and its run
    // of zeros is counted from the first payload byte.
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), header);
    int zeros = 0;
    for (std::uint8_t b : rbsp) {
        // After two zero bytes, a byte of 0 to 3 could be read as a start code or as an escape, so
        // a 3 goes in front of it: 00 00 01 becomes 00 00 03 01. The count restarts after the
        // inserted byte, so four zeros become 00 00 03 00 00.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

// Indexed by the value of the Std level enumeration, which counts levels from 0 and is not the
// number the bitstream carries. H.264 codes ten times the level, so index 12 gives 42 for level
// 4.2. H.265 codes thirty times the level, so index 6 gives 123 for level 4.1. The order of the
// entries must follow the enumerations.
constexpr std::uint32_t kH264LevelIdc[] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52, 60, 61, 62};
constexpr std::uint32_t kH265LevelIdc[] = {30, 60, 63, 90, 93, 120, 123, 150, 153, 156, 180, 183, 186};

std::uint32_t level_number(const std::uint32_t* table, std::size_t size, std::uint32_t level) {
    // A level beyond the table becomes 0xFF, which still fits the 8-bit field and keeps the later
    // fields in place.
    return level < size ? table[level] : 0xFF;
}

// Writes the fields in syntax order with no names or lengths between them, so one field too many
// or too few shifts everything after it. The profile goes out directly because its Std enumeration
// uses the codec's own numbers, while the level needs the table. Scaling lists and VUI are
// signalled as absent, which matches the stored copy, whose pointers to them are null.
std::vector<std::uint8_t> h264_sps(const StdVideoH264SequenceParameterSet& s) {
    BitWriter w;
    w.put(s.profile_idc, 8);
    const auto& f = s.flags;
    w.flag(f.constraint_set0_flag != 0);
    w.flag(f.constraint_set1_flag != 0);
    w.flag(f.constraint_set2_flag != 0);
    w.flag(f.constraint_set3_flag != 0);
    w.flag(f.constraint_set4_flag != 0);
    w.flag(f.constraint_set5_flag != 0);
    w.put(0, 2);
    w.put(level_number(kH264LevelIdc, std::size(kH264LevelIdc), s.level_idc), 8);
    w.ue(s.seq_parameter_set_id);
    const std::uint32_t p = s.profile_idc;
    // Only these profiles carry the chroma format and bit depth fields. For Baseline (66) or Main
    // (77) a parser goes straight on to the frame number length, so writing them there would
    // misalign the rest.
    if (p == 100 || p == 110 || p == 122 || p == 244 || p == 44 || p == 83 || p == 86 || p == 118 || p == 128) {
        w.ue(s.chroma_format_idc);
        if (s.chroma_format_idc == 3) w.flag(f.separate_colour_plane_flag != 0);
        w.ue(s.bit_depth_luma_minus8);
        w.ue(s.bit_depth_chroma_minus8);
        w.flag(f.qpprime_y_zero_transform_bypass_flag != 0);
        w.flag(false);  // no scaling matrix written
    }
    w.ue(s.log2_max_frame_num_minus4);
    w.ue(s.pic_order_cnt_type);
    // Type 0 and type 1 each have fields of their own, and type 2 has none.
    if (s.pic_order_cnt_type == 0) w.ue(s.log2_max_pic_order_cnt_lsb_minus4);
    if (s.pic_order_cnt_type == 1) {
        w.flag(f.delta_pic_order_always_zero_flag != 0);
        w.se(s.offset_for_non_ref_pic);
        w.se(s.offset_for_top_to_bottom_field);
        w.ue(s.num_ref_frames_in_pic_order_cnt_cycle);
        for (std::uint32_t i = 0; i < s.num_ref_frames_in_pic_order_cnt_cycle && s.pOffsetForRefFrame != nullptr; ++i) {
            w.se(s.pOffsetForRefFrame[i]);
        }
    }
    w.ue(s.max_num_ref_frames);
    w.flag(f.gaps_in_frame_num_value_allowed_flag != 0);
    w.ue(s.pic_width_in_mbs_minus1);
    w.ue(s.pic_height_in_map_units_minus1);
    w.flag(f.frame_mbs_only_flag != 0);
    if (f.frame_mbs_only_flag == 0) w.flag(f.mb_adaptive_frame_field_flag != 0);
    w.flag(f.direct_8x8_inference_flag != 0);
    w.flag(f.frame_cropping_flag != 0);
    // The offsets count in cropping units, which are two luma rows for a progressive 4:2:0
    // picture. A 1080-row picture has 68 macroblock rows, so the height field is 67 and the coded
    // height 1088, and a bottom offset of 4 removes the 8 extra rows.
    if (f.frame_cropping_flag != 0) {
        w.ue(s.frame_crop_left_offset);
        w.ue(s.frame_crop_right_offset);
        w.ue(s.frame_crop_top_offset);
        w.ue(s.frame_crop_bottom_offset);
    }
    w.flag(false);  // no VUI written
    return w.finish();
}

std::vector<std::uint8_t> h264_pps(const StdVideoH264PictureParameterSet& s) {
    BitWriter w;
    const auto& f = s.flags;
    w.ue(s.pic_parameter_set_id);
    w.ue(s.seq_parameter_set_id);
    w.flag(f.entropy_coding_mode_flag != 0);
    w.flag(f.bottom_field_pic_order_in_frame_present_flag != 0);
    w.ue(0);  // one slice group
    w.ue(s.num_ref_idx_l0_default_active_minus1);
    w.ue(s.num_ref_idx_l1_default_active_minus1);
    w.flag(f.weighted_pred_flag != 0);
    w.put(s.weighted_bipred_idc, 2);
    w.se(s.pic_init_qp_minus26);
    w.se(s.pic_init_qs_minus26);
    w.se(s.chroma_qp_index_offset);
    w.flag(f.deblocking_filter_control_present_flag != 0);
    w.flag(f.constrained_intra_pred_flag != 0);
    w.flag(f.redundant_pic_cnt_present_flag != 0);
    // This tail is optional, and a parser tells by the remaining data whether it is there. Without
    // it the second chroma offset is taken to equal the first, so it can be left out only when the
    // two agree and the 8x8 transform is off.
    if (f.transform_8x8_mode_flag != 0 || s.second_chroma_qp_index_offset != s.chroma_qp_index_offset) {
        w.flag(f.transform_8x8_mode_flag != 0);
        // No picture scaling matrix follows.
        w.flag(false);
        w.se(s.second_chroma_qp_index_offset);
    }
    return w.finish();
}

// Writes 96 bits, or 12 bytes: 8 for profile space, tier and profile, 32 compatibility flags, 4
// source flags, 44 zero bits and the 8-bit level. The VPS has written 32 bits before this and the
// SPS 8, so the block starts on a byte boundary in both.
void h265_profile_tier_level(BitWriter& w, const StdVideoH265ProfileTierLevel& p) {
    w.put(0, 2);
    w.flag(p.flags.general_tier_flag != 0);
    w.put(p.general_profile_idc, 5);
    // Compatibility flag number n is the n-th bit from the top, so profile 1 gives 0x40000000. The
    // test for 32 is needed because a shift by the full width of the type is undefined.
    w.put(p.general_profile_idc < 32 ? (0x80000000u >> p.general_profile_idc) : 0u, 32);
    w.flag(p.flags.general_progressive_source_flag != 0);
    w.flag(p.flags.general_interlaced_source_flag != 0);
    w.flag(p.flags.general_non_packed_constraint_flag != 0);
    w.flag(p.flags.general_frame_only_constraint_flag != 0);
    w.put(0, 43);
    w.put(0, 1);
    w.put(level_number(kH265LevelIdc, std::size(kH265LevelIdc), p.general_level_idc), 8);
}

// Writes one triple per sub-layer when `all` is set, otherwise just the triple of the highest one.
// With max_sub_layers_minus1 at 2 that is three triples or the one at index 2. The flag written
// just before the call must have the same value as `all`, since a parser counts the triples from
// it. A null table gives zeros.
void h265_sub_layer_ordering(BitWriter& w, const StdVideoH265DecPicBufMgr* d, std::uint32_t max_sub_layers_minus1,
                             bool all) {
    for (std::uint32_t i = all ? 0 : max_sub_layers_minus1; i <= max_sub_layers_minus1; ++i) {
        w.ue(d != nullptr ? d->max_dec_pic_buffering_minus1[i] : 0);
        w.ue(d != nullptr ? d->max_num_reorder_pics[i] : 0);
        w.ue(d != nullptr ? d->max_latency_increase_plus1[i] : 0);
    }
}

// Dereferences the profile pointer without a test, so it may run only on a set whose has_vps is
// true. copy_encode_parameter_sets sets that flag only after pointing both nested pointers at its
// own copies.
std::vector<std::uint8_t> h265_vps(const StdVideoH265VideoParameterSet& v) {
    BitWriter w;
    w.put(v.vps_video_parameter_set_id, 4);
    w.put(1, 1);  // vps_base_layer_internal_flag
    w.put(1, 1);  // vps_base_layer_available_flag
    w.put(0, 6);  // vps_max_layers_minus1
    w.put(v.vps_max_sub_layers_minus1, 3);
    w.flag(v.flags.vps_temporal_id_nesting_flag != 0);
    // A reserved field that H.265 requires to be all ones.
    w.put(0xFFFF, 16);
    h265_profile_tier_level(w, *v.pProfileTierLevel);
    w.flag(v.flags.vps_sub_layer_ordering_info_present_flag != 0);
    h265_sub_layer_ordering(w, v.pDecPicBufMgr, v.vps_max_sub_layers_minus1,
                            v.flags.vps_sub_layer_ordering_info_present_flag != 0);
    w.put(0, 6);  // vps_max_layer_id
    w.ue(0);      // vps_num_layer_sets_minus1
    w.flag(false);  // no timing info written
    w.flag(false);  // no extension
    return w.finish();
}

// As with the VPS, the profile pointer must be valid, which has_sps vouches for. Optional parts
// are written only behind their own flag, and the parts whose pointers the stored copy drops are
// signalled as absent or empty.
std::vector<std::uint8_t> h265_sps(const StdVideoH265SequenceParameterSet& s) {
    BitWriter w;
    const auto& f = s.flags;
    w.put(s.sps_video_parameter_set_id, 4);
    w.put(s.sps_max_sub_layers_minus1, 3);
    w.flag(f.sps_temporal_id_nesting_flag != 0);
    h265_profile_tier_level(w, *s.pProfileTierLevel);
    w.ue(s.sps_seq_parameter_set_id);
    w.ue(s.chroma_format_idc);
    if (s.chroma_format_idc == 3) w.flag(f.separate_colour_plane_flag != 0);
    w.ue(s.pic_width_in_luma_samples);
    w.ue(s.pic_height_in_luma_samples);
    w.flag(f.conformance_window_flag != 0);
    // For 4:2:0 these offsets count in units of two luma samples, so 1088 coded rows with a bottom
    // offset of 4 show 1080.
    if (f.conformance_window_flag != 0) {
        w.ue(s.conf_win_left_offset);
        w.ue(s.conf_win_right_offset);
        w.ue(s.conf_win_top_offset);
        w.ue(s.conf_win_bottom_offset);
    }
    w.ue(s.bit_depth_luma_minus8);
    w.ue(s.bit_depth_chroma_minus8);
    w.ue(s.log2_max_pic_order_cnt_lsb_minus4);
    w.flag(f.sps_sub_layer_ordering_info_present_flag != 0);
    h265_sub_layer_ordering(w, s.pDecPicBufMgr, s.sps_max_sub_layers_minus1, f.sps_sub_layer_ordering_info_present_flag != 0);
    w.ue(s.log2_min_luma_coding_block_size_minus3);
    w.ue(s.log2_diff_max_min_luma_coding_block_size);
    w.ue(s.log2_min_luma_transform_block_size_minus2);
    w.ue(s.log2_diff_max_min_luma_transform_block_size);
    w.ue(s.max_transform_hierarchy_depth_inter);
    w.ue(s.max_transform_hierarchy_depth_intra);
    w.flag(f.scaling_list_enabled_flag != 0);
    // Scaling is on but no list data follows, which tells a decoder to use the default lists.
    if (f.scaling_list_enabled_flag != 0) w.flag(false);
    w.flag(f.amp_enabled_flag != 0);
    w.flag(f.sample_adaptive_offset_enabled_flag != 0);
    w.flag(f.pcm_enabled_flag != 0);
    if (f.pcm_enabled_flag != 0) {
        w.put(s.pcm_sample_bit_depth_luma_minus1, 4);
        w.put(s.pcm_sample_bit_depth_chroma_minus1, 4);
        w.ue(s.log2_min_pcm_luma_coding_block_size_minus3);
        w.ue(s.log2_diff_max_min_pcm_luma_coding_block_size);
        w.flag(f.pcm_loop_filter_disabled_flag != 0);
    }
    w.ue(0);  // no short-term reference picture sets in the SPS: the slice headers carry them
    w.flag(f.long_term_ref_pics_present_flag != 0);
    // A count of zero long-term pictures, because the stored SPS keeps no pointer to such a list.
    if (f.long_term_ref_pics_present_flag != 0) w.ue(0);
    w.flag(f.sps_temporal_mvp_enabled_flag != 0);
    w.flag(f.strong_intra_smoothing_enabled_flag != 0);
    w.flag(false);  // no VUI written
    w.flag(false);  // no extension
    return w.finish();
}

// Follows the same scheme as the SPS writer: each flag first, then the fields that exist only when
// it is set. Tiles, scaling lists and extensions are written as absent, so their fields are left
// out as well.
std::vector<std::uint8_t> h265_pps(const StdVideoH265PictureParameterSet& p) {
    BitWriter w;
    const auto& f = p.flags;
    w.ue(p.pps_pic_parameter_set_id);
    w.ue(p.pps_seq_parameter_set_id);
    w.flag(f.dependent_slice_segments_enabled_flag != 0);
    w.flag(f.output_flag_present_flag != 0);
    w.put(p.num_extra_slice_header_bits, 3);
    w.flag(f.sign_data_hiding_enabled_flag != 0);
    w.flag(f.cabac_init_present_flag != 0);
    w.ue(p.num_ref_idx_l0_default_active_minus1);
    w.ue(p.num_ref_idx_l1_default_active_minus1);
    w.se(p.init_qp_minus26);
    w.flag(f.constrained_intra_pred_flag != 0);
    w.flag(f.transform_skip_enabled_flag != 0);
    w.flag(f.cu_qp_delta_enabled_flag != 0);
    // The depth field exists only with per-block QP changes enabled.
    if (f.cu_qp_delta_enabled_flag != 0) w.ue(p.diff_cu_qp_delta_depth);
    w.se(p.pps_cb_qp_offset);
    w.se(p.pps_cr_qp_offset);
    w.flag(f.pps_slice_chroma_qp_offsets_present_flag != 0);
    w.flag(f.weighted_pred_flag != 0);
    w.flag(f.weighted_bipred_flag != 0);
    w.flag(f.transquant_bypass_enabled_flag != 0);
    w.flag(false);  // tiles are not written
    w.flag(f.entropy_coding_sync_enabled_flag != 0);
    w.flag(f.pps_loop_filter_across_slices_enabled_flag != 0);
    w.flag(f.deblocking_filter_control_present_flag != 0);
    if (f.deblocking_filter_control_present_flag != 0) {
        w.flag(f.deblocking_filter_override_enabled_flag != 0);
        w.flag(f.pps_deblocking_filter_disabled_flag != 0);
        // The two offsets belong to an active deblocking filter, so a parser does not expect them
        // once the filter is disabled.
        if (f.pps_deblocking_filter_disabled_flag == 0) {
            w.se(p.pps_beta_offset_div2);
            w.se(p.pps_tc_offset_div2);
        }
    }
    w.flag(false);  // no scaling list data
    w.flag(f.lists_modification_present_flag != 0);
    w.ue(p.log2_parallel_merge_level_minus2);
    w.flag(f.slice_segment_header_extension_present_flag != 0);
    w.flag(false);  // no extension
    return w.finish();
}

// Builds the header bits first and wraps them afterwards, because the size field in front depends
// on the finished length. Needs has_sequence to be true, as the sequence, colour and operating
// point come from the stored copies.
std::vector<std::uint8_t> av1_sequence_header(const EncodeParameterSets& sets) {
    const StdVideoAV1SequenceHeader& s = sets.av1_sequence;
    const StdVideoAV1ColorConfig& c = sets.av1_color;
    const StdVideoEncodeAV1OperatingPointInfo& op = sets.av1_operating_point;
    const auto& f = s.flags;
    BitWriter w;
    w.put(s.seq_profile, 3);
    w.flag(f.still_picture != 0);
    w.flag(false);  // reduced_still_picture_header
    w.flag(false);  // timing_info_present_flag: not written
    w.flag(false);  // initial_display_delay_present_flag
    w.put(0, 5);    // one operating point
    w.put(op.operating_point_idc, 12);
    w.put(op.seq_level_idx, 5);
    // The tier bit exists only for level indices above 7. At index 8 one more bit is written, at
    // index 7 none.
    if (op.seq_level_idx > 7) w.put(op.seq_tier, 1);
    w.put(s.frame_width_bits_minus_1, 4);
    w.put(s.frame_height_bits_minus_1, 4);
    // The width of this field is itself coded in the field before. A width of 1920 is stored as
    // 1919, which needs 11 bits, so frame_width_bits_minus_1 has to be at least 10. A smaller
    // value would drop the top bits.
    w.put(s.max_frame_width_minus_1, s.frame_width_bits_minus_1 + 1);
    w.put(s.max_frame_height_minus_1, s.frame_height_bits_minus_1 + 1);
    w.flag(f.frame_id_numbers_present_flag != 0);
    if (f.frame_id_numbers_present_flag != 0) {
        w.put(s.delta_frame_id_length_minus_2, 4);
        w.put(s.additional_frame_id_length_minus_1, 3);
    }
    w.flag(f.use_128x128_superblock != 0);
    w.flag(f.enable_filter_intra != 0);
    w.flag(f.enable_intra_edge_filter != 0);
    w.flag(f.enable_interintra_compound != 0);
    w.flag(f.enable_masked_compound != 0);
    w.flag(f.enable_warped_motion != 0);
    w.flag(f.enable_dual_filter != 0);
    w.flag(f.enable_order_hint != 0);
    // Both tools depend on order hints, so their flags are absent without them. The hint length
    // follows separately, after the screen content fields, as the syntax has it.
    if (f.enable_order_hint != 0) {
        w.flag(f.enable_jnt_comp != 0);
        w.flag(f.enable_ref_frame_mvs != 0);
    }
    // The select value means that each frame decides for itself. It is coded as a single one bit,
    // while a fixed choice is coded as a zero followed by the choice.
    const bool choose_screen = s.seq_force_screen_content_tools == STD_VIDEO_AV1_SELECT_SCREEN_CONTENT_TOOLS;
    w.flag(choose_screen);
    if (!choose_screen) w.put(s.seq_force_screen_content_tools, 1);
    // The select value is above 0 too, so the motion vector choice is coded both when screen
    // content tools are forced on and when frames decide. With the tools forced off nothing is
    // written here.
    if (s.seq_force_screen_content_tools > 0) {
        const bool choose_mv = s.seq_force_integer_mv == STD_VIDEO_AV1_SELECT_INTEGER_MV;
        w.flag(choose_mv);
        if (!choose_mv) w.put(s.seq_force_integer_mv, 1);
    }
    if (f.enable_order_hint != 0) w.put(s.order_hint_bits_minus_1, 3);
    w.flag(f.enable_superres != 0);
    w.flag(f.enable_cdef != 0);
    w.flag(f.enable_restoration != 0);
    // color_config for profile 0 (4:2:0): bit depth, never monochrome here.
    w.flag(c.BitDepth > 8);
    w.flag(c.flags.mono_chrome != 0);
    w.flag(c.flags.color_description_present_flag != 0);
    // Without the description a decoder treats the three colour codes as unspecified, and they
    // take up no bits.
    if (c.flags.color_description_present_flag != 0) {
        w.put(c.color_primaries, 8);
        w.put(c.transfer_characteristics, 8);
        w.put(c.matrix_coefficients, 8);
    }
    w.flag(c.flags.color_range != 0);
    w.put(c.chroma_sample_position, 2);
    w.flag(c.flags.separate_uv_delta_q != 0);
    w.flag(f.film_grain_params_present != 0);
    std::vector<std::uint8_t> payload = w.finish();
    std::vector<std::uint8_t> obu{0x0A};  // OBU_SEQUENCE_HEADER with a size field
    std::uint64_t size = payload.size();
    // Writes the size as LEB128, seven bits per byte from the lowest, with the top bit set while
    // more follow. A payload of 200 bytes gives 0xC8 0x01 and one of 12 bytes gives just 0x0C. The
    // loop tests at its end so that even a size of 0 would produce a byte.
    do {
        std::uint8_t b = size & 0x7F;
        size >>= 7;
        if (size != 0) b |= 0x80;
        obu.push_back(b);
    } while (size != 0);
    obu.insert(obu.end(), payload.begin(), payload.end());
    return obu;
}

}  // namespace

void copy_encode_parameter_sets(const char* command, std::uint32_t operation,
                                const VkVideoSessionParametersCreateInfoKHR& info, EncodeParameterSets& sets) {
    // Keeps the first entry of each kind of parameter set, so that
    // get_encoded_video_session_parameters can write it out later. Vulkan lets the caller free its
    // structures once the call returns, so pointers inside the copies are either set to null or
    // turned towards copies held in `sets`. The has_ flags tell which parts were filled in.
    if (operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR) {
        const auto* h264 = find_in_chain<VkVideoEncodeH264SessionParametersCreateInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR);
        if (h264 == nullptr) {
            violation(command, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-07210: no H.264 encode create info");
            return;
        }
        const auto* add = h264->pParametersAddInfo;
        // Too many entries are reported, but copying goes on with the first of each kind.
        if (add != nullptr && (add->stdSPSCount > h264->maxStdSPSCount || add->stdPPSCount > h264->maxStdPPSCount)) {
            violation(command, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-07211: more SPS or PPS entries "
                               "than the maximum counts");
        }
        if (add != nullptr && add->stdSPSCount > 0) {
            sets.h264_sps = add->pStdSPSs[0];
            // These three would point into the caller's memory after the call. Without them the
            // copy stands on its own.
            sets.h264_sps.pOffsetForRefFrame = nullptr;
            sets.h264_sps.pScalingLists = nullptr;
            sets.h264_sps.pSequenceParameterSetVui = nullptr;
            sets.has_sps = true;
        }
        if (add != nullptr && add->stdPPSCount > 0) {
            sets.h264_pps = add->pStdPPSs[0];
            sets.h264_pps.pScalingLists = nullptr;
            sets.has_pps = true;
        }
        return;
    }
    if (operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR) {
        const auto* h265 = find_in_chain<VkVideoEncodeH265SessionParametersCreateInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR);
        if (h265 == nullptr) {
            violation(command, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-07212: no H.265 encode create info");
            return;
        }
        const auto* add = h265->pParametersAddInfo;
        if (add != nullptr && (add->stdVPSCount > h265->maxStdVPSCount || add->stdSPSCount > h265->maxStdSPSCount ||
                               add->stdPPSCount > h265->maxStdPPSCount)) {
            violation(command, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-07213: more VPS, SPS or PPS "
                               "entries than the maximum counts");
        }
        if (add == nullptr) return;
        if (add->stdVPSCount > 0) {
            const auto& vps = add->pStdVPSs[0];
            // Both structures are copied by value just below, so an entry lacking either of them
            // is reported and not stored.
            if (vps.pProfileTierLevel == nullptr || vps.pDecPicBufMgr == nullptr) {
                violation(command, "an H.265 VPS needs its profile, tier and level and its DPB sizes");
            } else {
                sets.h265_vps = vps;
                sets.h265_ptl = *vps.pProfileTierLevel;
                sets.h265_dpbm = *vps.pDecPicBufMgr;
                // These pointers lead to other members of the same object. Once they are set,
                // `sets` has to stay at its address, because a plain copy of it would still point
                // into the old one.
                sets.h265_vps.pProfileTierLevel = &sets.h265_ptl;
                sets.h265_vps.pDecPicBufMgr = &sets.h265_dpbm;
                sets.h265_vps.pHrdParameters = nullptr;
                sets.has_vps = true;
            }
        }
        if (add->stdSPSCount > 0) {
            const auto& sps = add->pStdSPSs[0];
            if (sps.pProfileTierLevel == nullptr || sps.pDecPicBufMgr == nullptr) {
                violation(command, "an H.265 SPS needs its profile, tier and level and its DPB sizes");
            } else {
                sets.h265_sps = sps;
                // The SPS shares one stored profile and one set of DPB sizes with the VPS. If a
                // VPS was stored, its values are kept, otherwise the SPS supplies them. That is
                // why the VPS has to be handled first.
                sets.h265_sps.pProfileTierLevel = &sets.h265_ptl;
                sets.h265_sps.pDecPicBufMgr = &sets.h265_dpbm;
                if (!sets.has_vps) {
                    sets.h265_ptl = *sps.pProfileTierLevel;
                    sets.h265_dpbm = *sps.pDecPicBufMgr;
                }
                sets.h265_sps.pScalingLists = nullptr;
                sets.h265_sps.pShortTermRefPicSet = nullptr;
                sets.h265_sps.pLongTermRefPicsSps = nullptr;
                sets.h265_sps.pSequenceParameterSetVui = nullptr;
                sets.h265_sps.pPredictorPaletteEntries = nullptr;
                sets.has_sps = true;
            }
        }
        if (add->stdPPSCount > 0) {
            sets.h265_pps = add->pStdPPSs[0];
            sets.h265_pps.pScalingLists = nullptr;
            sets.h265_pps.pPredictorPaletteEntries = nullptr;
            sets.has_pps = true;
        }
        return;
    }
    // Reached for any operation other than H.264 and H.265, so the caller must have sorted out
    // decode operations beforehand.
    const auto* av1 = find_in_chain<VkVideoEncodeAV1SessionParametersCreateInfoKHR>(
        info.pNext, VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR);
    if (av1 == nullptr || av1->pStdSequenceHeader == nullptr) {
        violation(command, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-10279: an AV1 encode session needs "
                           "VkVideoEncodeAV1SessionParametersCreateInfoKHR with a sequence header");
        return;
    }
    if (info.videoSessionParametersTemplate != VK_NULL_HANDLE) violation(command, "an AV1 session takes no template");
    if (av1->stdOperatingPointCount > 1) violation(command, "more operating points than the driver's maxOperatingPoints");
    // Checked before the copy because the colour config is dereferenced there. The violations just
    // above do not end the function, but this one does, leaving has_sequence as it was.
    if (av1->pStdSequenceHeader->pColorConfig == nullptr) {
        violation(command, "the AV1 sequence header needs its colour config");
        return;
    }
    sets.av1_sequence = *av1->pStdSequenceHeader;
    sets.av1_color = *av1->pStdSequenceHeader->pColorConfig;
    sets.av1_sequence.pColorConfig = &sets.av1_color;
    sets.av1_sequence.pTimingInfo = nullptr;
    // One operating point is kept, which fits the sequence header writer, as it announces exactly
    // one.
    if (av1->stdOperatingPointCount > 0) sets.av1_operating_point = av1->pStdOperatingPoints[0];
    sets.has_sequence = true;
}

// Checks the rate-control info in a chain and returns its mode. A chain without one returns 0, the
// same value as the default mode, so callers cannot tell the two apart. The codec lookup is
// dereferenced directly, so the session's operation must be one the scripted device supports.
std::uint32_t rate_control_in_chain(const char* command, const VideoSession& session, const void* chain) {
    const auto* rc = find_in_chain<VkVideoEncodeRateControlInfoKHR>(chain, VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_INFO_KHR);
    if (rc == nullptr) return 0;
    const FakeCodecSupport& codec = *codec_support(script_of(session.device), session.operation);
    const std::uint32_t mode = rc->rateControlMode;
    // The default mode is 0 and has no bit to find in the mask, so it needs an exception or it
    // would be reported on every device.
    if (mode != VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DEFAULT_KHR && (codec.rate_control_modes & mode) == 0) {
        violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-rateControlMode-08248: a mode the profile does not offer");
    }
    if ((mode == VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DEFAULT_KHR || mode == VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR) &&
        rc->layerCount != 0) {
        violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-rateControlMode-08248: layers with the default or "
                           "disabled mode");
    }
    if ((mode == VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR || mode == VK_VIDEO_ENCODE_RATE_CONTROL_MODE_VBR_BIT_KHR) &&
        rc->layerCount == 0) {
        violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-rateControlMode-08275: CBR or VBR without a layer");
    }
    for (std::uint32_t i = 0; i < rc->layerCount; ++i) {
        const VkVideoEncodeRateControlLayerInfoKHR& l = rc->pLayers[i];
        check_rate_control_layer(command, codec, mode, l);
        // Constant bitrate leaves no room between the two rates: an average of 5000000 with a
        // maximum of 6000000 is reported.
        if (mode == VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR && l.averageBitrate != l.maxBitrate) {
            violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-rateControlMode-08356: CBR with the average "
                               "bitrate not equal to the maximum");
        }
    }
    if (rc->layerCount > 0 && rc->virtualBufferSizeInMs == 0) {
        violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-layerCount-08357: a leaky bucket of 0 ms");
    }
    // The fill must be strictly smaller: 999 of 1000 ms passes and 1000 of 1000 does not. A buffer
    // of 0 ms is reported here as well as above, because no unsigned fill is below 0.
    if (rc->layerCount > 0 && rc->initialVirtualBufferSizeInMs >= rc->virtualBufferSizeInMs) {
        violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-layerCount-08358: the initial buffer fill must be "
                           "below the buffer size");
    }
    return mode == 0 ? 0 : mode;
}

// ---- What the queue runs ----

namespace {

// Copies one region when the queue runs it. A layer holds the luma plane of width times height
// bytes, followed by interleaved chroma whose rows are also width bytes long, since each of the
// width / 2 texels takes two bytes. That is why both planes use the same destination stride.
void run_upload(const Upload& u) {
    // The layout is looked at when the copy runs and not when it is recorded, because work
    // executed in between may change it. A mismatch is reported and the copy still happens.
    if (u.image->layouts[u.region.imageSubresource.baseArrayLayer] != u.layout) {
        violation("vkQueueSubmit2", "VUID-vkCmdCopyBufferToImage-dstImageLayout-00180: the layer is not in dstImageLayout");
    }
    const std::uint32_t width = u.image->info.extent.width;
    const std::uint32_t height = u.image->info.extent.height;
    const bool chroma = u.region.imageSubresource.aspectMask == VK_IMAGE_ASPECT_PLANE_1_BIT;
    std::uint8_t* plane = layer_bytes(*u.image, u.region.imageSubresource.baseArrayLayer) +
                          (chroma ? std::size_t{width} * height : 0);
    const std::uint32_t texel = chroma ? 2 : 1;
    // A row length of 0 means that the rows in the buffer are packed tightly, so the copied width
    // is the stride.
    const std::uint32_t row_texels = u.region.bufferRowLength != 0 ? u.region.bufferRowLength : u.region.imageExtent.width;
    const std::uint8_t* in = u.buffer->memory->bytes.data() + u.region.bufferOffset;
    for (std::uint32_t y = 0; y < u.region.imageExtent.height; ++y) {
        // For a 64x64 picture, a chroma region at x 2, y 1 starts at 4096 + 64 + 2 * 2 = byte 4164
        // of the layer. Nothing is bounded here, so regions have to pass check_plane_region when
        // they are recorded.
        std::memcpy(plane + std::size_t{u.region.imageOffset.y + y} * width +
                        std::size_t{static_cast<std::uint32_t>(u.region.imageOffset.x)} * texel,
                    in + std::size_t{y} * row_texels * texel, std::size_t{u.region.imageExtent.width} * texel);
    }
}

// Takes the next scripted result and counts the encode in the same locked step, so it must be
// called once per encode. Past the end of the script, or with none, it gives a default
// FakeEncodeResult: 1000 bytes and status 1.
FakeEncodeResult next_encode_result() {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    const std::uint32_t index = state.encodes_run++ - state.encode_results_from;
    return index < state.encode_results.size() ? state.encode_results[index] : FakeEncodeResult{};
}

// Has to be read before next_encode_result, which raises the counter. Read afterwards, the payload
// of the first encode would be numbered 1 instead of 0.
std::uint32_t encodes_run_before() {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    return state.encodes_run;
}

// Performs one recorded encode. It first checks what can be known only at execution, namely
// layouts and slot contents, then writes the payload, marks the setup slot as filled and finally
// publishes the query result. Violations are noted without stopping the encode, so a test still
// gets a bitstream and a result.
void run_encode(const Encode& e) {
    constexpr const char* kName = "vkQueueSubmit2";
    if (!e.session->reset) violation(kName, "VUID-vkCmdEncodeVideoKHR-None-07012: the video session was never reset");
    if (e.source.image->layouts[e.source.layer] != VK_IMAGE_LAYOUT_VIDEO_ENCODE_SRC_KHR) {
        violation(kName, "VUID-vkCmdEncodeVideoKHR-pEncodeInfo-08222: the source picture is not in the encode source layout");
    }
    if (e.setup.image != nullptr && e.setup.image->layouts[e.setup.layer] != VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR) {
        violation(kName, "VUID-vkCmdEncodeVideoKHR-pEncodeInfo-08223: the reconstructed picture is not in the encode DPB layout");
    }
    for (const auto& [slot, picture] : e.references) {
        if (picture.image->layouts[picture.layer] != VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR) {
            violation(kName, "VUID-vkCmdEncodeVideoKHR-pEncodeInfo-08224: a reference is not in the encode DPB layout");
        }
        // The sign is tested before the cast, since a negative slot would turn into a huge index.
        // This check runs before the setup slot is activated below, so an encode cannot satisfy a
        // reference with the picture it is about to make.
        if (slot < 0 || static_cast<std::size_t>(slot) >= e.session->active_slots.size() ||
            !e.session->active_slots[static_cast<std::size_t>(slot)]) {
            violation(kName, "VUID-vkCmdEncodeVideoKHR-slotIndex-07256: a reference slot holds no picture");
        }
    }
    const std::uint32_t index = encodes_run_before();
    const FakeEncodeResult result = next_encode_result();
    // The bitstream starts at the offset the feedback reports, relative to dstBufferOffset
    // (VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR).
    const VkDeviceSize start = std::min<VkDeviceSize>(result.reported_offset, e.range);
    // Both the start and the size are cut to the destination range. With a range of 4096, an
    // offset of 100 and a payload of 5000 leave 3996 bytes, while an offset of 5000 moves the
    // start to 4096 and leaves 0. The subtraction cannot wrap because start is at most the range.
    const std::uint32_t size = static_cast<std::uint32_t>(std::min<VkDeviceSize>(result.payload_size, e.range - start));
    const std::vector<std::uint8_t> payload = fake_encoded_payload(e.session->operation, e.key, index, size);
    std::copy(payload.begin(), payload.end(),
              e.bitstream->memory->bytes.begin() + static_cast<std::ptrdiff_t>(e.offset + start));
    // From here on later encodes may use the slot as a reference. An index outside the session's
    // slots activates nothing.
    if (e.setup_slot >= 0 && static_cast<std::size_t>(e.setup_slot) < e.session->active_slots.size()) {
        e.session->active_slots[static_cast<std::size_t>(e.setup_slot)] = true;
    }
    if (e.query != nullptr) {
        e.query->available = true;
        // Without a scripted count the query reports the bytes really written, after the cut. A
        // scripted count is passed on as it is, even if it disagrees with the payload, and so is
        // the offset, which lets a test feed its caller odd feedback.
        e.query->bytes = result.reported_bytes.value_or(size);
        e.query->offset = result.reported_offset;
        e.query->status = result.status;
    }
}

}  // namespace

// Runs one entry of a command buffer's operation list. An Operation holds a single alternative, so
// at most one of these branches acts, and kinds not named here pass through without effect.
void run_encode_operation(const Operation& operation) {
    if (const auto* check = std::get_if<ScopeCheck>(&operation)) {
        // The mode named when the scope was recorded is compared with the mode the session has at
        // this point of execution, because work run before it can have changed the session.
        if (check->session->rate_control_mode != check->rate_control_mode) {
            violation("vkQueueSubmit2", "VUID-vkCmdBeginVideoCodingKHR-pBeginInfo-08253/08254: the coding scope names "
                                        "a rate-control state the session is not in (mode " +
                                            std::to_string(check->rate_control_mode) + ", the session's " +
                                            std::to_string(check->session->rate_control_mode) + ")");
        }
    }
    if (const auto* u = std::get_if<Upload>(&operation)) run_upload(*u);
    if (const auto* f = std::get_if<Fill>(&operation)) {
        std::fill_n(f->buffer->memory->bytes.begin() + static_cast<std::ptrdiff_t>(f->offset), f->size,
                    static_cast<std::uint8_t>(f->value));
        // Set after a fill just as after an encode, since both are device writes into the buffer's
        // memory. An upload only reads its buffer and leaves the flag alone.
        f->buffer->memory->device_writes_unavailable = true;
    }
    if (const auto* r = std::get_if<QueryReset>(&operation)) {
        // A reset takes back the earlier result, so reading the pool gives VK_NOT_READY until an
        // encode fills it again. The reset mark stays set and shows that the pool was prepared at
        // least once.
        r->pool->reset = true;
        r->pool->available = false;
    }
    if (const auto* e = std::get_if<Encode>(&operation)) {
        run_encode(*e);
        e->bitstream->memory->device_writes_unavailable = true;
    }
}

}  // namespace objects

namespace {

using namespace objects;

// ---- Query pools ----

// Records: query type, count and the feedback flags of the chain. Chains: the create info.
VKAPI_ATTR VkResult VKAPI_CALL create_query_pool(VkDevice handle, const VkQueryPoolCreateInfo* info,
                                                 const VkAllocationCallbacks*, VkQueryPool* out) {
    constexpr const char* kName = "vkCreateQueryPool";
    // Looked up before enter because the flags are part of what the call log records. A scripted
    // failure returns right after that, with no pool made and the output handle untouched.
    const auto* feedback = find_in_chain<VkQueryPoolVideoEncodeFeedbackCreateInfoKHR>(
        info->pNext, VK_STRUCTURE_TYPE_QUERY_POOL_VIDEO_ENCODE_FEEDBACK_CREATE_INFO_KHR);
    if (auto failure = enter(kName, {chain_of(info)}, {},
                             {static_cast<std::uint64_t>(info->queryType), info->queryCount,
                              feedback != nullptr ? feedback->encodeFeedbackFlags : 0u})) {
        return *failure;
    }
    DriverDevice* device = device_of(handle);
    auto pool = std::make_unique<QueryPool>();
    pool->device = device;
    if (info->queryType == VK_QUERY_TYPE_VIDEO_ENCODE_FEEDBACK_KHR) {
        const auto* profile = find_in_chain<VkVideoProfileInfoKHR>(info->pNext, VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR);
        if (profile == nullptr) {
            violation(kName, "VUID-VkQueryPoolCreateInfo-queryType-07133: an encode feedback pool without its profile");
        } else if (check_profile(kName, script_of(device), profile)) {
            violation(kName, "VUID-VkQueryPoolCreateInfo-queryType-07133: the profile is not supported");
        } else {
            pool->operation = profile->videoCodecOperation;
            if (!is_encode_operation(pool->operation)) {
                violation(kName, "VUID-VkQueryPoolCreateInfo-queryType-07906: an encode feedback pool for a decode profile");
            }
        }
        if (feedback == nullptr) {
            violation(kName, "VUID-VkQueryPoolCreateInfo-queryType-07906: no VkQueryPoolVideoEncodeFeedbackCreateInfoKHR");
        } else {
            pool->feedback = feedback->encodeFeedbackFlags;
            const FakeCodecSupport* codec = codec_support(script_of(device), pool->operation);
            // The lookup can find nothing when the profile was missing or refused and the
            // operation was never set, hence the null test. A set bit that remains after masking
            // out the offered flags is a kind of feedback the codec lacks.
            if (codec != nullptr && (pool->feedback & ~codec->feedback_flags) != 0) {
                violation(kName, "VUID-VkQueryPoolVideoEncodeFeedbackCreateInfoKHR-encodeFeedbackFlags-08151: "
                                 "feedback the profile does not offer");
            }
        }
    }
    // Like the violations above, this does not stop creation: the caller still receives a pool,
    // which the device takes over through adopt.
    if (info->queryCount == 0) violation(kName, "VUID-VkQueryPoolCreateInfo-queryCount-02763: no query");
    *out = handle_of<VkQueryPool>(adopt(device, std::move(pool)));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroy_query_pool(VkDevice handle, VkQueryPool pool, const VkAllocationCallbacks*) {
    // Destroying a null handle is allowed in Vulkan. It returns before enter, so it leaves no
    // entry in the call log.
    if (pool == VK_NULL_HANDLE) return;
    enter("vkDestroyQueryPool");
    // The idle check has to come before the release, while the pool still exists.
    check_idle("vkDestroyQueryPool", device_of(handle));
    release(object<QueryPool>(pool));
}

// Records: first query and count.
VKAPI_ATTR void VKAPI_CALL cmd_reset_query_pool(VkCommandBuffer handle, VkQueryPool pool, std::uint32_t first,
                                                std::uint32_t count) {
    constexpr const char* kName = "vkCmdResetQueryPool";
    enter(kName, {}, {}, {first, count});
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Outside);
    // A QueryPool object stores a single result, so the only range it can serve starts at 0 with a
    // count of 1, whatever number of queries it was created with.
    if (first != 0 || count != 1) violation(kName, "VUID-vkCmdResetQueryPool-firstQuery-09436: beyond the pool's one query");
    // Only queued here. The pool changes when the queue runs the entry, which keeps resets and
    // encodes in submission order.
    buffer->operations.push_back(QueryReset{object<QueryPool>(pool)});
}

// Records: query and flags.
VKAPI_ATTR void VKAPI_CALL cmd_begin_query(VkCommandBuffer handle, VkQueryPool pool_handle, std::uint32_t query,
                                           VkQueryControlFlags flags) {
    constexpr const char* kName = "vkCmdBeginQuery";
    enter(kName, {}, {}, {query, flags});
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Both);
    QueryPool* pool = object<QueryPool>(pool_handle);
    // Without a bound session there is no operation to compare with, so the function stops before
    // making the query active. An encode recorded next would then carry no query.
    if (buffer->coding == nullptr) {
        violation(kName, "VUID-vkCmdBeginQuery-queryType-07128: a video query outside a video coding scope");
        return;
    }
    if (pool->operation != buffer->coding->operation) {
        violation(kName, "VUID-vkCmdBeginQuery-queryType-07130: the pool's profile is not the bound session's");
    }
    if (buffer->active_query != nullptr) violation(kName, "VUID-vkCmdBeginQuery-queryPool-01922: a query is already active");
    if (query != 0) violation(kName, "VUID-vkCmdBeginQuery-query-00802: beyond the pool's one query");
    // No operation is queued for the query itself. cmd_encode_video copies this pointer into each
    // encode it records, and that encode fills in the result when it runs. A query that replaces
    // an active one takes over from here.
    buffer->active_query = pool;
}

VKAPI_ATTR void VKAPI_CALL cmd_end_query(VkCommandBuffer handle, VkQueryPool pool, std::uint32_t query) {
    constexpr const char* kName = "vkCmdEndQuery";
    enter(kName, {}, {}, {query});
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Both);
    if (buffer->active_query != object<QueryPool>(pool)) {
        violation(kName, "VUID-vkCmdEndQuery-None-01923: the query is not active");
    }
    // Cleared even after a mismatch, so that encodes recorded later do not attach to a stale
    // query. The result becomes available through the encode, not through this command.
    buffer->active_query = nullptr;
}

// Records: first query, count, data size, stride and flags. With the status flag the data is the
// feedback values (offset, then bytes written, as enabled, in bit order) followed by the status.
VKAPI_ATTR VkResult VKAPI_CALL get_query_pool_results(VkDevice, VkQueryPool pool_handle, std::uint32_t first,
                                                      std::uint32_t count, std::size_t size, void* data,
                                                      VkDeviceSize stride, VkQueryResultFlags flags) {
    constexpr const char* kName = "vkGetQueryPoolResults";
    if (auto failure = enter(kName, {}, {}, {first, count, size, stride, flags})) return *failure;
    const QueryPool* pool = object<QueryPool>(pool_handle);
    if (first != 0 || count != 1) violation(kName, "VUID-vkGetQueryPoolResults-firstQuery-09436: beyond the pool's one query");
    // Collected in 64 bits and narrowed only when written. The order matters to the caller, who
    // reads by position: offset, then bytes written, then status, and a value that was not enabled
    // leaves no gap.
    std::vector<std::int64_t> values;
    if ((pool->feedback & VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR) != 0) values.push_back(pool->offset);
    if ((pool->feedback & VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BYTES_WRITTEN_BIT_KHR) != 0) values.push_back(pool->bytes);
    if ((flags & VK_QUERY_RESULT_WITH_STATUS_BIT_KHR) != 0) values.push_back(pool->status);
    // With both feedback values and the status, the caller needs 3 * 8 = 24 bytes for 64-bit
    // results or 12 for 32-bit ones.
    const std::size_t word = (flags & VK_QUERY_RESULT_64_BIT) != 0 ? 8 : 4;
    if (stride % word != 0) violation(kName, "VUID-vkGetQueryPoolResults-flags-02828: stride not a multiple of the result size");
    if (size < values.size() * word) {
        violation(kName, "VUID-vkGetQueryPoolResults-dataSize-00817: the data is smaller than the query's results");
        // Nothing is written to the short buffer, though the call still reports success, so the
        // violation is the only sign.
        return VK_SUCCESS;
    }
    if (!pool->reset) violation(kName, "the query was never reset before its use");
    if (!pool->available) {
        // Waiting could not end here, because a result appears only when an encode runs. The call
        // therefore reports the wait and returns without blocking and without touching the data.
        if ((flags & VK_QUERY_RESULT_WAIT_BIT) != 0) violation(kName, "waits for a query that no submitted work ends");
        return VK_NOT_READY;
    }
    auto* out = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (word == 8) {
            std::memcpy(out + i * 8, &values[i], 8);
        } else {
            // The signed cast keeps a negative status negative in the 32-bit form. memcpy is used
            // because the output may lack the alignment of the type.
            const auto v = static_cast<std::int32_t>(values[i]);
            std::memcpy(out + i * 4, &v, 4);
        }
    }
    return VK_SUCCESS;
}

// ---- Uploads and fills ----

// Records: the destination layout and region count, then per region its aspect, base layer,
// buffer offset, width and height.
VKAPI_ATTR void VKAPI_CALL cmd_copy_buffer_to_image(VkCommandBuffer handle, VkBuffer src, VkImage dst,
                                                    VkImageLayout layout, std::uint32_t count,
                                                    const VkBufferImageCopy* regions) {
    constexpr const char* kName = "vkCmdCopyBufferToImage";
    // Filled before enter so that the log entry holds each region, including those refused further
    // down.
    std::vector<std::uint64_t> values{static_cast<std::uint64_t>(layout), count};
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkBufferImageCopy& r = regions[i];
        values.insert(values.end(), {r.imageSubresource.aspectMask, r.imageSubresource.baseArrayLayer, r.bufferOffset,
                                     r.imageExtent.width, r.imageExtent.height});
    }
    enter(kName, {}, {}, values);
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Outside);
    Buffer* source = object<Buffer>(src);
    Image* image = object<Image>(dst);
    // This check and the three after it only report. The regions are still examined and queued.
    if (!takes_transfers(*buffer)) {
        violation(kName, "VUID-vkCmdCopyBufferToImage-commandBuffer-cmdpool: the family takes no copies");
    }
    if ((source->info.usage & VK_BUFFER_USAGE_TRANSFER_SRC_BIT) == 0) {
        violation(kName, "VUID-vkCmdCopyBufferToImage-srcBuffer-00174: the buffer lacks transfer source usage");
    }
    if ((image->info.usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) == 0) {
        violation(kName, "VUID-vkCmdCopyBufferToImage-dstImage-00177: the image lacks transfer destination usage");
    }
    if (layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL && layout != VK_IMAGE_LAYOUT_GENERAL) {
        violation(kName, "VUID-vkCmdCopyBufferToImage-dstImageLayout-01396: not a transfer destination layout");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkBufferImageCopy& r = regions[i];
        // A refused region is dropped while the others continue. run_upload computes raw addresses
        // from what is queued, so a region outside the image or buffer must not get that far.
        if (!check_plane_region(kName, "dstImage", *image, source->info.size, r,
                                "VUID-vkCmdCopyBufferToImage-pRegions-00171: the region runs past the buffer")) {
            continue;
        }
        buffer->operations.push_back(Upload{source, image, layout, r});
    }
}

// Records: offset, size and value.
VKAPI_ATTR void VKAPI_CALL cmd_fill_buffer(VkCommandBuffer handle, VkBuffer dst, VkDeviceSize offset, VkDeviceSize size,
                                           std::uint32_t value) {
    constexpr const char* kName = "vkCmdFillBuffer";
    enter(kName, {}, {}, {offset, size, value});
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Outside);
    Buffer* target = object<Buffer>(dst);
    if (!takes_transfers(*buffer)) {
        violation(kName, "VUID-vkCmdFillBuffer-commandBuffer-cmdpool: the family takes no transfers");
    }
    if ((target->info.usage & VK_BUFFER_USAGE_TRANSFER_DST_BIT) == 0) {
        violation(kName, "VUID-vkCmdFillBuffer-dstBuffer-00029: the buffer lacks transfer destination usage");
    }
    if (offset % 4 != 0) violation(kName, "VUID-vkCmdFillBuffer-dstOffset-00025: offset not a multiple of 4");
    // VK_WHOLE_SIZE is a marker and not a length, so it skips the size tests. An explicit size
    // that fails them is not queued, since the fill would write past the buffer or have nothing
    // valid to do. A misaligned offset alone is just reported.
    if (size != VK_WHOLE_SIZE && (size % 4 != 0 || size == 0 || offset + size > target->info.size)) {
        violation(kName, "VUID-vkCmdFillBuffer-size-00026/00027/00028: size zero, unaligned or past the buffer");
        return;
    }
    // The rest of the buffer is rounded down to whole 4-byte words: a buffer of 1030 bytes filled
    // from offset 4 has 1026 left and fills 1024.
    const VkDeviceSize length = size == VK_WHOLE_SIZE ? (target->info.size - offset) / 4 * 4 : size;
    buffer->operations.push_back(Fill{target, offset, length, value});
}

// ---- Encode ----

// The picture type the codec's picture info gives: key (IDR, key frame) or not. Checks that the
// info is chained with its Std picture info (VUID-vkCmdEncodeVideoKHR-pNext-08225, -08230, AV1's).
bool key_picture(const char* command, std::uint32_t operation, const VkVideoEncodeInfoKHR& info) {
    // A missing or incomplete picture info is reported and counts as not key, so the encode can
    // still be recorded and gets the payload of a predicted picture.
    if (operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR) {
        const auto* p = find_in_chain<VkVideoEncodeH264PictureInfoKHR>(info.pNext, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PICTURE_INFO_KHR);
        if (p == nullptr || p->pStdPictureInfo == nullptr || p->naluSliceEntryCount == 0) {
            violation(command, "VUID-vkCmdEncodeVideoKHR-pNext-08225: no H.264 picture info with its Std picture and slices");
            return false;
        }
        for (std::uint32_t i = 0; i < p->naluSliceEntryCount; ++i) {
            if (p->pNaluSliceEntries[i].pStdSliceHeader == nullptr) violation(command, "an H.264 slice without its header");
        }
        return p->pStdPictureInfo->flags.IdrPicFlag != 0;
    }
    if (operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR) {
        const auto* p = find_in_chain<VkVideoEncodeH265PictureInfoKHR>(info.pNext, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PICTURE_INFO_KHR);
        if (p == nullptr || p->pStdPictureInfo == nullptr || p->naluSliceSegmentEntryCount == 0) {
            violation(command, "VUID-vkCmdEncodeVideoKHR-pNext-08230: no H.265 picture info with its Std picture and segments");
            return false;
        }
        const auto& std_picture = *p->pStdPictureInfo;
        // Three things each make this valid: an IDR picture, a set given with the picture, or a
        // flag saying that the set comes from the SPS.
        if (std_picture.pic_type != STD_VIDEO_H265_PICTURE_TYPE_IDR && std_picture.pShortTermRefPicSet == nullptr &&
            std_picture.flags.short_term_ref_pic_set_sps_flag == 0) {
            violation(command, "a non-IDR H.265 picture needs its short-term reference picture set");
        }
        return std_picture.pic_type == STD_VIDEO_H265_PICTURE_TYPE_IDR;
    }
    const auto* p = find_in_chain<VkVideoEncodeAV1PictureInfoKHR>(info.pNext, VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PICTURE_INFO_KHR);
    if (p == nullptr || p->pStdPictureInfo == nullptr) {
        violation(command, "an AV1 encode needs VkVideoEncodeAV1PictureInfoKHR with its Std picture info");
        return false;
    }
    check_av1_encode_picture(command, *p->pStdPictureInfo);
    // Each AV1 reference name holds a slot index, or -1 when it is unused. If the encode lists
    // slot 0 only, the indices 0 and -1 pass and 3 is reported. With no reference slots the search
    // finds nothing, so all names must be -1.
    for (std::int32_t index : p->referenceNameSlotIndices) {
        const bool named = std::any_of(info.pReferenceSlots, info.pReferenceSlots + info.referenceSlotCount,
                                       [&](const VkVideoReferenceSlotInfoKHR& r) { return r.slotIndex == index; });
        if (index != -1 && !named) {
            violation(command, "VUID-vkCmdEncodeVideoKHR-pNext-10333: an AV1 reference name points at a slot the encode "
                               "does not name");
        }
    }
    if (p->predictionMode == VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_INTRA_ONLY_KHR && info.referenceSlotCount != 0) {
        violation(command, "an intra-only AV1 frame names reference pictures");
    }
    return p->pStdPictureInfo->frame_type == STD_VIDEO_AV1_FRAME_TYPE_KEY;
}

// Gives the structure type that setup and reference slots must have in their chains. Anything
// other than H.264 and H.265 counts as AV1, which is why cmd_encode_video turns away sessions that
// do not encode before it uses this.
VkStructureType dpb_slot_info_type(std::uint32_t operation) {
    switch (operation) {
        case VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR: return VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_DPB_SLOT_INFO_KHR;
        case VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR: return VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_DPB_SLOT_INFO_KHR;
        default: return VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_DPB_SLOT_INFO_KHR;
    }
}

// Records: destination offset and range, the source's layer, coded width and height, the setup
// slot's index, the reference count and each reference's index, and whether the picture is key.
// Chains: the encode info, the setup slot, then each reference slot.
VKAPI_ATTR void VKAPI_CALL cmd_encode_video(VkCommandBuffer handle, const VkVideoEncodeInfoKHR* info) {
    constexpr const char* kName = "vkCmdEncodeVideoKHR";
    // Read before the coding scope has been checked, so it may be null here. The log entry needs
    // the key flag, and finding that takes the session's operation.
    VideoSession* session = command_buffer(handle)->coding;
    std::vector<std::vector<VkStructureType>> chains{chain_of(info)};
    if (info->pSetupReferenceSlot != nullptr) chains.push_back(chain_of(info->pSetupReferenceSlot));
    // Slot indices are widened with their sign before the cast. An index of -1 is therefore logged
    // as all ones, the same value that stands for no setup slot at all.
    std::vector<std::uint64_t> values{info->dstBufferOffset, info->dstBufferRange, info->srcPictureResource.baseArrayLayer,
                                      info->srcPictureResource.codedExtent.width,
                                      info->srcPictureResource.codedExtent.height,
                                      info->pSetupReferenceSlot != nullptr
                                          ? static_cast<std::uint64_t>(static_cast<std::int64_t>(info->pSetupReferenceSlot->slotIndex))
                                          : ~0ull,
                                      info->referenceSlotCount};
    for (std::uint32_t i = 0; i < info->referenceSlotCount; ++i) {
        chains.push_back(chain_of(&info->pReferenceSlots[i]));
        values.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(info->pReferenceSlots[i].slotIndex)));
    }
    // The null and operation tests come first so that key_picture is called only with an encode
    // session. In other cases the log shows 0.
    const bool key = session != nullptr && is_encode_operation(session->operation) &&
                     key_picture(kName, session->operation, *info);
    values.push_back(key ? 1u : 0u);
    enter(kName, chains, {}, values);
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Inside);
    // Outside a coding scope nothing more can be checked. Past this return the session is used
    // without a null test.
    if (buffer == nullptr) return;
    if (!is_encode_operation(session->operation)) {
        violation(kName, "VUID-vkCmdEncodeVideoKHR-None-08250: the bound session does not encode");
        return;
    }
    const FakeCodecSupport& codec = *codec_support(script_of(buffer->device), session->operation);
    const Buffer* target = object<Buffer>(info->dstBuffer);
    if ((target->info.usage & VK_BUFFER_USAGE_VIDEO_ENCODE_DST_BIT_KHR) == 0) {
        violation(kName, "VUID-vkCmdEncodeVideoKHR-pEncodeInfo-08201: the bitstream buffer lacks encode destination usage");
    }
    // With the default alignment of 256, an offset of 768 passes and 700 is reported.
    if (info->dstBufferOffset % codec.bitstream_offset_alignment != 0) {
        violation(kName, "VUID-vkCmdEncodeVideoKHR-pEncodeInfo-08204: destination offset not aligned");
    }
    // The range is compared with the space left after the offset, so adding two large values
    // cannot overflow, and the first test keeps the subtraction from wrapping. In a buffer of 4096
    // bytes with offset 1024 the range may be at most 3072.
    if (info->dstBufferOffset > target->info.size || info->dstBufferRange > target->info.size - info->dstBufferOffset) {
        violation(kName, "VUID-VkVideoEncodeInfoKHR-dstBufferRange-08237: the range runs past the buffer");
    }
    if (info->referenceSlotCount > session->max_active_references) {
        violation(kName, "VUID-vkCmdEncodeVideoKHR-activeReferencePictureCount-08216: more references than the "
                         "session's maxActiveReferencePictures");
    }
    const Picture source = picture_of(kName, *session, &info->srcPictureResource);
    if (source.image != nullptr && (source.image->info.usage & VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR) == 0) {
        violation(kName, "VUID-vkCmdEncodeVideoKHR-pEncodeInfo-08206: the source lacks encode source usage");
    }
    check_encode_picture_extent(kName, codec, "source", source, info->srcPictureResource.codedExtent);
    // Tells whether the coding scope bound this picture to this slot. With `activating` set, a
    // picture bound with index -1 also counts, which is how Vulkan binds a picture that has no
    // slot yet. The setup picture may be in that state because this encode gives it its slot, but
    // a reference must already have one.
    const auto bound = [&](std::int32_t index, const Picture& picture, bool activating) {
        return std::any_of(buffer->bound_slots.begin(), buffer->bound_slots.end(), [&](const auto& b) {
            return b.second == picture && (b.first == index || (activating && b.first == -1));
        });
    };
    Encode encode;
    encode.session = session;
    encode.source = source;
    encode.bitstream = object<Buffer>(info->dstBuffer);
    encode.offset = info->dstBufferOffset;
    encode.range = info->dstBufferRange;
    encode.key = key;
    // The query is fixed at recording time, so it must be begun before the encode. Without an
    // active one this is null and run_encode reports no feedback.
    encode.query = buffer->active_query;
    if (info->pSetupReferenceSlot != nullptr) {
        const VkVideoReferenceSlotInfoKHR& setup = *info->pSetupReferenceSlot;
        encode.setup = picture_of(kName, *session, setup.pPictureResource);
        if (setup.pPictureResource != nullptr) {
            check_encode_picture_extent(kName, codec, "reconstructed", encode.setup, setup.pPictureResource->codedExtent);
        }
        // Only reported, and the index is still stored. run_encode tests it again before it marks
        // a slot as filled.
        if (setup.slotIndex < 0 || setup.slotIndex >= static_cast<std::int32_t>(session->max_dpb_slots)) {
            violation(kName, "VUID-VkVideoEncodeInfoKHR-pSetupReferenceSlot-08239: setup slot index out of range");
        }
        if (!bound(setup.slotIndex, encode.setup, true)) {
            violation(kName, "VUID-vkCmdEncodeVideoKHR-pEncodeInfo-08213: the reconstructed picture is not bound by the "
                             "coding scope");
        }
        // Only the presence of the structure matters, so the generic base type is enough for the
        // search.
        if (find_in_chain<VkBaseInStructure>(setup.pNext, dpb_slot_info_type(session->operation)) == nullptr) {
            violation(kName, "VUID-vkCmdEncodeVideoKHR-pNext-08226/08231: the setup slot lacks the codec's DPB slot info");
        }
        encode.setup_slot = setup.slotIndex;
    }
    for (std::uint32_t i = 0; i < info->referenceSlotCount; ++i) {
        const VkVideoReferenceSlotInfoKHR& slot = info->pReferenceSlots[i];
        const Picture picture = picture_of(kName, *session, slot.pPictureResource);
        if (!bound(slot.slotIndex, picture, false)) {
            violation(kName, "VUID-vkCmdEncodeVideoKHR-slotIndex-08217: a reference slot not bound by the coding scope");
        }
        // One slot cannot supply a reference and receive the new picture in the same encode, since
        // the result would replace what is being read.
        if (slot.slotIndex == encode.setup_slot) {
            violation(kName, "VUID-VkVideoEncodeInfoKHR-pSetupReferenceSlot-08240: the setup slot is also a reference");
        }
        if (find_in_chain<VkBaseInStructure>(slot.pNext, dpb_slot_info_type(session->operation)) == nullptr) {
            violation(kName, "VUID-vkCmdEncodeVideoKHR-pNext-08227/08232: a reference slot lacks the codec's DPB slot info");
        }
        encode.references.push_back({slot.slotIndex, picture});
    }
    // The encode is queued even if rules were broken on the way. Only a missing scope or a session
    // that does not encode keeps it out, which lets run_encode still produce output for a test
    // that collects violations.
    buffer->operations.push_back(std::move(encode));
}

// Records: whether the call wrote (1) or sized (0), and the codec's write flags. Writes the
// requested parameter sets from the Std structures the parameters were made with.
VKAPI_ATTR VkResult VKAPI_CALL get_encoded_video_session_parameters(
    VkDevice, const VkVideoEncodeSessionParametersGetInfoKHR* info, VkVideoEncodeSessionParametersFeedbackInfoKHR* feedback,
    std::size_t* size, void* data) {
    constexpr const char* kName = "vkGetEncodedVideoSessionParametersKHR";
    const auto* h264 = find_in_chain<VkVideoEncodeH264SessionParametersGetInfoKHR>(
        info->pNext, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_GET_INFO_KHR);
    const auto* h265 = find_in_chain<VkVideoEncodeH265SessionParametersGetInfoKHR>(
        info->pNext, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_GET_INFO_KHR);
    std::vector<std::uint64_t> values{data != nullptr ? 1u : 0u};
    // The lists differ by codec: after the write marker an H.264 request logs two flags and an
    // H.265 request three, in the order VPS, SPS, PPS.
    if (h264 != nullptr) values.insert(values.end(), {h264->writeStdSPS, h264->writeStdPPS});
    if (h265 != nullptr) values.insert(values.end(), {h265->writeStdVPS, h265->writeStdSPS, h265->writeStdPPS});
    if (auto failure = enter(kName, {chain_of(info)}, {}, values)) return *failure;
    const SessionParameters* parameters = object<SessionParameters>(info->videoSessionParameters);
    const EncodeParameterSets& sets = parameters->sets;
    const std::uint32_t operation = parameters->session->operation;
    std::vector<std::uint8_t> bytes;
    if (operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR) {
        if (h264 == nullptr) {
            violation(kName, "VUID-vkGetEncodedVideoSessionParametersKHR-pVideoSessionParametersInfo-08262: no H.264 get info");
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        if (!h264->writeStdSPS && !h264->writeStdPPS) {
            violation(kName, "VUID-VkVideoEncodeH264SessionParametersGetInfoKHR-writeStdSPS-08279: nothing to write");
        }
        // The requested ids are compared with the stored sets, of which there is one per kind.
        // Asking for SPS 1 when the stored one has id 0 fails, just as when none was stored.
        if ((h264->writeStdSPS && (!sets.has_sps || h264->stdSPSId != sets.h264_sps.seq_parameter_set_id)) ||
            (h264->writeStdPPS && (!sets.has_pps || h264->stdPPSId != sets.h264_pps.pic_parameter_set_id))) {
            violation(kName, "VUID-vkGetEncodedVideoSessionParametersKHR-pVideoSessionParametersInfo-08263/08264: no "
                             "such parameter set in the object");
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        // 0x67 and 0x68 carry reference importance 3 with NAL types 7 (SPS) and 8 (PPS). The SPS
        // goes first because the PPS refers to it.
        if (h264->writeStdSPS) append_nal(bytes, {0x67}, h264_sps(sets.h264_sps));
        if (h264->writeStdPPS) append_nal(bytes, {0x68}, h264_pps(sets.h264_pps));
    } else if (operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR) {
        if (h265 == nullptr) {
            violation(kName, "VUID-vkGetEncodedVideoSessionParametersKHR-pVideoSessionParametersInfo-08265: no H.265 get info");
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        if ((h265->writeStdVPS && !sets.has_vps) || (h265->writeStdSPS && !sets.has_sps) ||
            (h265->writeStdPPS && !sets.has_pps)) {
            violation(kName, "VUID-vkGetEncodedVideoSessionParametersKHR-pVideoSessionParametersInfo-08266/08267/08268: "
                             "no such parameter set in the object");
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        // The NAL type sits one bit up in the first byte, so 0x40, 0x42 and 0x44 are types 32, 33
        // and 34: VPS, SPS and PPS. The flags were checked above, which makes the pointers the
        // writers follow valid.
        if (h265->writeStdVPS) append_nal(bytes, {0x40, 0x01}, h265_vps(sets.h265_vps));
        if (h265->writeStdSPS) append_nal(bytes, {0x42, 0x01}, h265_sps(sets.h265_sps));
        if (h265->writeStdPPS) append_nal(bytes, {0x44, 0x01}, h265_pps(sets.h265_pps));
    } else if (sets.has_sequence) {
        bytes = av1_sequence_header(sets);
    }
    if (feedback != nullptr) feedback->hasOverrides = VK_FALSE;
    // The usual two-call pattern: a null pointer asks for the size, and a second call passes a
    // buffer of that size. The bytes are built in full both times from the same stored sets, so
    // the two sizes agree.
    if (data == nullptr) {
        *size = bytes.size();
        return VK_SUCCESS;
    }
    // Too small a buffer gets nothing at all, not a partial copy, and the size is set to 0 to say
    // so.
    if (*size < bytes.size()) {
        *size = 0;
        return VK_INCOMPLETE;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *size = bytes.size();
    return VK_SUCCESS;
}

}  // namespace

const std::vector<DriverCommand>& encode_commands() {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid. Each name is the one its function passes to enter, and the two must stay equal for a
    // test to find the call in the log by its command name.
    static const std::vector<DriverCommand> commands = {
        {"vkCreateQueryPool", fn(create_query_pool)},
        {"vkDestroyQueryPool", fn(destroy_query_pool)},
        {"vkCmdResetQueryPool", fn(cmd_reset_query_pool)},
        {"vkCmdBeginQuery", fn(cmd_begin_query)},
        {"vkCmdEndQuery", fn(cmd_end_query)},
        {"vkGetQueryPoolResults", fn(get_query_pool_results)},
        {"vkCmdCopyBufferToImage", fn(cmd_copy_buffer_to_image)},
        {"vkCmdFillBuffer", fn(cmd_fill_buffer)},
        {"vkCmdEncodeVideoKHR", fn(cmd_encode_video)},
        {"vkGetEncodedVideoSessionParametersKHR", fn(get_encoded_video_session_parameters)},
    };
    return commands;
}

std::vector<std::uint8_t> fake_encoded_payload(std::uint32_t operation, bool key, std::uint32_t encode_index,
                                               std::uint32_t size) {
    // The picture header's first bits, so that a parser finds the picture's type and its
    // parameter set 0: H.264 first_mb_in_slice 0, slice_type 7 (I) or 5 (P), pic_parameter_set_id
    // 0; H.265 first_slice_segment_in_pic_flag, no_output_of_prior_pics_flag (IDR),
    // slice_pic_parameter_set_id 0, slice_type 2 (I) or 1 (P).
    std::vector<std::uint8_t> bytes;
    switch (operation) {
        case VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR:
            // 0x65 is an IDR slice and 0x41 an ordinary one. In the key header, 0x88 0x80 reads as
            // 1, 0001000, 1, which are the codes for 0, 7 and 0. In the other, 0x9A reads as 1,
            // 00110, 1, which are 0, 5 and 0. Changing a header value means packing these bits
            // again.
            bytes = key ? std::vector<std::uint8_t>{0, 0, 0, 1, 0x65, 0x88, 0x80} : std::vector<std::uint8_t>{0, 0, 0, 1, 0x41, 0x9A};
            break;
        case VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR:
            // 0x26 is NAL type 19 (IDR) and 0x02 type 1. 0xAC splits into 1, 0, 1, 011, so slice
            // type 2, and 0xD0 into 1, 1, 010, so slice type 1. The second has no output flag
            // because only IDR and similar pictures carry it.
            bytes = key ? std::vector<std::uint8_t>{0, 0, 0, 1, 0x26, 0x01, 0xAC} : std::vector<std::uint8_t>{0, 0, 0, 1, 0x02, 0x01, 0xD0};
            break;
        default: {
            // AV1: padding OBUs with size fields, whose payloads count.
            std::uint32_t i = 0;
            // Each unit needs two bytes for its header and size, so the loop stops when fewer
            // remain. The payload is held to 127 bytes so that its size fits in one byte.
            while (bytes.size() + 2 <= size) {
                std::uint32_t n = std::min<std::uint32_t>(size - static_cast<std::uint32_t>(bytes.size()) - 2, 127);
                // A single leftover byte could not hold another unit. For a size of 130, n starts
                // at 127 and would leave 1, so it drops to 126, and the last two bytes become a
                // unit with an empty payload.
                if (size - bytes.size() - 2 - n == 1) --n;  // leave no single byte behind
                bytes.insert(bytes.end(), {0x7A, static_cast<std::uint8_t>(n)});
                for (std::uint32_t k = 0; k < n; ++k, ++i) bytes.push_back(static_cast<std::uint8_t>(1 + (encode_index * 7 + i) % 255));
            }
            // Changes the length only for a size of 1, where the loop never ran and a lone zero
            // byte results.
            bytes.resize(size, 0);
            return bytes;
        }
    }
    for (std::uint32_t i = 0; bytes.size() < size; ++i) {
        // Counting bytes that never make a start code (no zero byte).
        bytes.push_back(static_cast<std::uint8_t>(1 + (encode_index * 7 + i) % 255));
    }
    // Shortens the result when the size is below the length of the header: a size of 4 leaves only
    // the start code.
    bytes.resize(size);
    return bytes;
}

}  // namespace tavrinel::fakes::vulkan
