// The scripted driver's record of the Std fields a decoder hands it: when
// TAVRINEL_SCRIPTED_VULKAN_RECORD names a file, every decode session's profile, every parameter
// set of its session parameters and every vkCmdDecodeVideoKHR (coded extent, bitstream, Std
// picture info, setup and reference slots with their Std reference info) are appended to it, one
// field a line ("decode[2].picture.flags.IdrPicFlag=1"), in the order the driver sees them. Two
// decoders run on the same driver and stream write records that compare line by line.
//
// Each rule the caller broke is written too ("violation[0]=vkCmdDecodeVideoKHR: ..."), so that a
// program that reads no violations (ffmpeg) still shows them.
//
// Parameter sets are written once per content: a set made again with the same id and fields
// (a decoder that makes its session parameters anew for each picture) adds nothing; a changed
// one is written under its id with "#<n>" behind it. References are written in the order of their
// Std fields, so that the order of the decode's reference list and the slots chosen for them
// stand apart from the fields (their slot indices are lines of their own).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "fakes/vulkan/fake_vulkan_state.hpp"

namespace tavrinel::fakes::vulkan {
namespace {

// The lines of one record, each "<path>=<value>".
struct Out {
    // The lines gathered so far, back to back, each closed by a newline. prefixed() relies on that
    // closing newline to step from line to line, and Recorder::parameter_set() compares this whole
    // text to decide whether two sets are equal, so the wording and order of the lines are part of
    // what "the same content" means. put_bytes() and record_decode() also append here directly and
    // must keep the same form.
    std::string text;
    // Adds one finished line: field("decode[0].srcBufferRange", 256) appends
    // "decode[0].srcBufferRange=256" and its newline. The value is taken by copy, so a bit-field
    // member of a Std flags structure can be passed straight in.
    void field(const std::string& path, long long value) { text += path + "=" + std::to_string(value) + "\n"; }
};

// The end of the recursion over the Std structures: a member that is a plain number or an enum
// becomes one line. The constraint keeps structures out, so a member whose structure type has no
// overload of its own fails to compile instead of being left out of the record.
template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
void put(Out& o, const std::string& at, T value) {
    // Widening to long long makes 8-bit members print as numbers rather than characters and keeps
    // the sign of negative ones: an int8_t of -6 gives "=-6". Enums appear as their numeric value,
    // not their name. A 64-bit size beyond the signed range would print as a negative number.
    o.field(at, static_cast<long long>(value));
}

// One overload per Std structure, picked by the static type of the member, so a call such as
// put(o, at + ".flags", v.flags) reaches the matching flags writer without naming it. Declaring
// them together up front leaves the definitions below free to stand in any order and to call one
// another. A structure newly reachable from a recorded one needs its own overload.
void put(Out& o, const std::string& at, const StdVideoH264SpsVuiFlags& v);
void put(Out& o, const std::string& at, const StdVideoH264HrdParameters& v);
void put(Out& o, const std::string& at, const StdVideoH264SequenceParameterSetVui& v);
void put(Out& o, const std::string& at, const StdVideoH264SpsFlags& v);
void put(Out& o, const std::string& at, const StdVideoH264ScalingLists& v);
void put(Out& o, const std::string& at, const StdVideoH264SequenceParameterSet& v);
void put(Out& o, const std::string& at, const StdVideoH264PpsFlags& v);
void put(Out& o, const std::string& at, const StdVideoH264PictureParameterSet& v);
void put(Out& o, const std::string& at, const StdVideoDecodeH264PictureInfoFlags& v);
void put(Out& o, const std::string& at, const StdVideoDecodeH264PictureInfo& v);
void put(Out& o, const std::string& at, const StdVideoDecodeH264ReferenceInfoFlags& v);
void put(Out& o, const std::string& at, const StdVideoDecodeH264ReferenceInfo& v);
void put(Out& o, const std::string& at, const StdVideoH265DecPicBufMgr& v);
void put(Out& o, const std::string& at, const StdVideoH265SubLayerHrdParameters& v);
void put(Out& o, const std::string& at, const StdVideoH265HrdFlags& v);
void put(Out& o, const std::string& at, const StdVideoH265HrdParameters& v);
void put(Out& o, const std::string& at, const StdVideoH265VpsFlags& v);
void put(Out& o, const std::string& at, const StdVideoH265ProfileTierLevelFlags& v);
void put(Out& o, const std::string& at, const StdVideoH265ProfileTierLevel& v);
void put(Out& o, const std::string& at, const StdVideoH265VideoParameterSet& v);
void put(Out& o, const std::string& at, const StdVideoH265ScalingLists& v);
void put(Out& o, const std::string& at, const StdVideoH265SpsVuiFlags& v);
void put(Out& o, const std::string& at, const StdVideoH265SequenceParameterSetVui& v);
void put(Out& o, const std::string& at, const StdVideoH265PredictorPaletteEntries& v);
void put(Out& o, const std::string& at, const StdVideoH265SpsFlags& v);
void put(Out& o, const std::string& at, const StdVideoH265ShortTermRefPicSetFlags& v);
void put(Out& o, const std::string& at, const StdVideoH265ShortTermRefPicSet& v);
void put(Out& o, const std::string& at, const StdVideoH265LongTermRefPicsSps& v);
void put(Out& o, const std::string& at, const StdVideoH265SequenceParameterSet& v);
void put(Out& o, const std::string& at, const StdVideoH265PpsFlags& v);
void put(Out& o, const std::string& at, const StdVideoH265PictureParameterSet& v);
void put(Out& o, const std::string& at, const StdVideoDecodeH265PictureInfoFlags& v);
void put(Out& o, const std::string& at, const StdVideoDecodeH265PictureInfo& v);
void put(Out& o, const std::string& at, const StdVideoDecodeH265ReferenceInfoFlags& v);
void put(Out& o, const std::string& at, const StdVideoDecodeH265ReferenceInfo& v);
void put(Out& o, const std::string& at, const StdVideoAV1ColorConfigFlags& v);
void put(Out& o, const std::string& at, const StdVideoAV1ColorConfig& v);
void put(Out& o, const std::string& at, const StdVideoAV1TimingInfoFlags& v);
void put(Out& o, const std::string& at, const StdVideoAV1TimingInfo& v);
void put(Out& o, const std::string& at, const StdVideoAV1LoopFilterFlags& v);
void put(Out& o, const std::string& at, const StdVideoAV1LoopFilter& v);
void put(Out& o, const std::string& at, const StdVideoAV1QuantizationFlags& v);
void put(Out& o, const std::string& at, const StdVideoAV1Quantization& v);
void put(Out& o, const std::string& at, const StdVideoAV1Segmentation& v);
void put(Out& o, const std::string& at, const StdVideoAV1TileInfoFlags& v);
void put(Out& o, const std::string& at, const StdVideoAV1TileInfo& v);
void put(Out& o, const std::string& at, const StdVideoAV1CDEF& v);
void put(Out& o, const std::string& at, const StdVideoAV1LoopRestoration& v);
void put(Out& o, const std::string& at, const StdVideoAV1GlobalMotion& v);
void put(Out& o, const std::string& at, const StdVideoAV1FilmGrainFlags& v);
void put(Out& o, const std::string& at, const StdVideoAV1FilmGrain& v);
void put(Out& o, const std::string& at, const StdVideoAV1SequenceHeaderFlags& v);
void put(Out& o, const std::string& at, const StdVideoAV1SequenceHeader& v);
void put(Out& o, const std::string& at, const StdVideoDecodeAV1PictureInfoFlags& v);
void put(Out& o, const std::string& at, const StdVideoDecodeAV1PictureInfo& v);
void put(Out& o, const std::string& at, const StdVideoDecodeAV1ReferenceInfoFlags& v);
void put(Out& o, const std::string& at, const StdVideoDecodeAV1ReferenceInfo& v);

// A fixed array, element by element ("name[i]"), and an array of `count` behind a pointer.
template <class T, std::size_t N>
void put(Out& o, const std::string& at, const T (&values)[N]) {
    // An element may itself be an array, in which case this template is entered again and the
    // indices line up behind each other: a member of type uint8_t[6][16] gives "name[0][0]" to
    // "name[5][15]", 96 lines. The length comes from the type, so entries beyond a count held in a
    // neighbouring member are written as well.
    for (std::size_t i = 0; i < N; ++i) put(o, at + "[" + std::to_string(i) + "]", values[i]);
}

template <class T>
void put_n(Out& o, const std::string& at, const T* values, std::uint32_t count) {
    // The null test sits in the loop condition, so a null pointer writes no element lines even
    // when the count is not zero; the count has its own line, so such a mismatch still shows in
    // the record. A non-null pointer must have at least `count` readable elements. Elements may be
    // numbers or structures, since each goes through put().
    for (std::uint32_t i = 0; values != nullptr && i < count; ++i) {
        put(o, at + "[" + std::to_string(i) + "]", values[i]);
    }
}

// The flags are written bit by bit under their names rather than as one word, so a difference
// between two records names the flag that differs and does not depend on how the bits are packed.
void put(Out& o, const std::string& at, const StdVideoH264SpsVuiFlags& v) {
    o.field(at + ".aspect_ratio_info_present_flag", v.aspect_ratio_info_present_flag);
    o.field(at + ".overscan_info_present_flag", v.overscan_info_present_flag);
    o.field(at + ".overscan_appropriate_flag", v.overscan_appropriate_flag);
    o.field(at + ".video_signal_type_present_flag", v.video_signal_type_present_flag);
    o.field(at + ".video_full_range_flag", v.video_full_range_flag);
    o.field(at + ".color_description_present_flag", v.color_description_present_flag);
    o.field(at + ".chroma_loc_info_present_flag", v.chroma_loc_info_present_flag);
    o.field(at + ".timing_info_present_flag", v.timing_info_present_flag);
    o.field(at + ".fixed_frame_rate_flag", v.fixed_frame_rate_flag);
    o.field(at + ".bitstream_restriction_flag", v.bitstream_restriction_flag);
    o.field(at + ".nal_hrd_parameters_present_flag", v.nal_hrd_parameters_present_flag);
    o.field(at + ".vcl_hrd_parameters_present_flag", v.vcl_hrd_parameters_present_flag);
}

// The three per-buffer arrays are written at their full fixed length, not just the cpb_cnt_minus1
// + 1 entries that carry meaning. Values left behind in the unused entries therefore count when
// two records, or two parameter sets, are compared.
void put(Out& o, const std::string& at, const StdVideoH264HrdParameters& v) {
    put(o, at + ".cpb_cnt_minus1", v.cpb_cnt_minus1);
    put(o, at + ".bit_rate_scale", v.bit_rate_scale);
    put(o, at + ".cpb_size_scale", v.cpb_size_scale);
    put(o, at + ".bit_rate_value_minus1", v.bit_rate_value_minus1);
    put(o, at + ".cpb_size_value_minus1", v.cpb_size_value_minus1);
    put(o, at + ".cbr_flag", v.cbr_flag);
    put(o, at + ".initial_cpb_removal_delay_length_minus1", v.initial_cpb_removal_delay_length_minus1);
    put(o, at + ".cpb_removal_delay_length_minus1", v.cpb_removal_delay_length_minus1);
    put(o, at + ".dpb_output_delay_length_minus1", v.dpb_output_delay_length_minus1);
    put(o, at + ".time_offset_length", v.time_offset_length);
}

void put(Out& o, const std::string& at, const StdVideoH264SequenceParameterSetVui& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".aspect_ratio_idc", v.aspect_ratio_idc);
    put(o, at + ".sar_width", v.sar_width);
    put(o, at + ".sar_height", v.sar_height);
    put(o, at + ".video_format", v.video_format);
    put(o, at + ".colour_primaries", v.colour_primaries);
    put(o, at + ".transfer_characteristics", v.transfer_characteristics);
    put(o, at + ".matrix_coefficients", v.matrix_coefficients);
    put(o, at + ".num_units_in_tick", v.num_units_in_tick);
    put(o, at + ".time_scale", v.time_scale);
    put(o, at + ".max_num_reorder_frames", v.max_num_reorder_frames);
    put(o, at + ".max_dec_frame_buffering", v.max_dec_frame_buffering);
    put(o, at + ".chroma_sample_loc_type_top_field", v.chroma_sample_loc_type_top_field);
    put(o, at + ".chroma_sample_loc_type_bottom_field", v.chroma_sample_loc_type_bottom_field);
    // The HRD structure is followed whenever its pointer is set, whatever the nal and vcl flags
    // above say, and a null pointer leaves no line at all. Flag and pointer can thus be checked
    // against each other in the record.
    if (v.pHrdParameters != nullptr) put(o, at + ".pHrdParameters", *v.pHrdParameters);
}

void put(Out& o, const std::string& at, const StdVideoH264SpsFlags& v) {
    o.field(at + ".constraint_set0_flag", v.constraint_set0_flag);
    o.field(at + ".constraint_set1_flag", v.constraint_set1_flag);
    o.field(at + ".constraint_set2_flag", v.constraint_set2_flag);
    o.field(at + ".constraint_set3_flag", v.constraint_set3_flag);
    o.field(at + ".constraint_set4_flag", v.constraint_set4_flag);
    o.field(at + ".constraint_set5_flag", v.constraint_set5_flag);
    o.field(at + ".direct_8x8_inference_flag", v.direct_8x8_inference_flag);
    o.field(at + ".mb_adaptive_frame_field_flag", v.mb_adaptive_frame_field_flag);
    o.field(at + ".frame_mbs_only_flag", v.frame_mbs_only_flag);
    o.field(at + ".delta_pic_order_always_zero_flag", v.delta_pic_order_always_zero_flag);
    o.field(at + ".separate_colour_plane_flag", v.separate_colour_plane_flag);
    o.field(at + ".gaps_in_frame_num_value_allowed_flag", v.gaps_in_frame_num_value_allowed_flag);
    o.field(at + ".qpprime_y_zero_transform_bypass_flag", v.qpprime_y_zero_transform_bypass_flag);
    o.field(at + ".frame_cropping_flag", v.frame_cropping_flag);
    o.field(at + ".seq_scaling_matrix_present_flag", v.seq_scaling_matrix_present_flag);
    o.field(at + ".vui_parameters_present_flag", v.vui_parameters_present_flag);
}

// Both masks hold one bit per list, while the lists themselves are written in full: six of 16
// entries and six of 64, that is 96 + 384 = 480 lines. Lists that a mask marks as absent or
// default are written too, with whatever the caller left in them.
void put(Out& o, const std::string& at, const StdVideoH264ScalingLists& v) {
    put(o, at + ".scaling_list_present_mask", v.scaling_list_present_mask);
    put(o, at + ".use_default_scaling_matrix_mask", v.use_default_scaling_matrix_mask);
    put(o, at + ".ScalingList4x4", v.ScalingList4x4);
    put(o, at + ".ScalingList8x8", v.ScalingList8x8);
}

// The size fields keep the coded form of the standard. A progressive 4:2:0 stream of 1920x1080 has
// pic_width_in_mbs_minus1=119 and pic_height_in_map_units_minus1=67, which is 1920x1088, and
// frame_crop_bottom_offset=4 takes off 4 * 2 = 8 lines. The level is the Std enumerant, not the
// coded level number: level 4.1 appears as 11, not 41.
void put(Out& o, const std::string& at, const StdVideoH264SequenceParameterSet& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".profile_idc", v.profile_idc);
    put(o, at + ".level_idc", v.level_idc);
    put(o, at + ".chroma_format_idc", v.chroma_format_idc);
    put(o, at + ".seq_parameter_set_id", v.seq_parameter_set_id);
    put(o, at + ".bit_depth_luma_minus8", v.bit_depth_luma_minus8);
    put(o, at + ".bit_depth_chroma_minus8", v.bit_depth_chroma_minus8);
    put(o, at + ".log2_max_frame_num_minus4", v.log2_max_frame_num_minus4);
    put(o, at + ".pic_order_cnt_type", v.pic_order_cnt_type);
    put(o, at + ".offset_for_non_ref_pic", v.offset_for_non_ref_pic);
    put(o, at + ".offset_for_top_to_bottom_field", v.offset_for_top_to_bottom_field);
    put(o, at + ".log2_max_pic_order_cnt_lsb_minus4", v.log2_max_pic_order_cnt_lsb_minus4);
    put(o, at + ".num_ref_frames_in_pic_order_cnt_cycle", v.num_ref_frames_in_pic_order_cnt_cycle);
    put(o, at + ".max_num_ref_frames", v.max_num_ref_frames);
    put(o, at + ".pic_width_in_mbs_minus1", v.pic_width_in_mbs_minus1);
    put(o, at + ".pic_height_in_map_units_minus1", v.pic_height_in_map_units_minus1);
    put(o, at + ".frame_crop_left_offset", v.frame_crop_left_offset);
    put(o, at + ".frame_crop_right_offset", v.frame_crop_right_offset);
    put(o, at + ".frame_crop_top_offset", v.frame_crop_top_offset);
    put(o, at + ".frame_crop_bottom_offset", v.frame_crop_bottom_offset);
    // The array lives behind a pointer and its length is this other member of the same structure,
    // so the caller's array must have that many entries. With a count of zero the pointer is not
    // read.
    put_n(o, at + ".pOffsetForRefFrame", v.pOffsetForRefFrame, v.num_ref_frames_in_pic_order_cnt_cycle);
    // The pointed-to structures are written from their pointers alone, not from the
    // seq_scaling_matrix_present_flag and vui_parameters_present_flag lines. A null pointer gives
    // no lines, so two sets with equal flags still differ in the record when only one of them
    // supplies the data.
    if (v.pScalingLists != nullptr) put(o, at + ".pScalingLists", *v.pScalingLists);
    if (v.pSequenceParameterSetVui != nullptr) put(o, at + ".pSequenceParameterSetVui", *v.pSequenceParameterSetVui);
}

void put(Out& o, const std::string& at, const StdVideoH264PpsFlags& v) {
    o.field(at + ".transform_8x8_mode_flag", v.transform_8x8_mode_flag);
    o.field(at + ".redundant_pic_cnt_present_flag", v.redundant_pic_cnt_present_flag);
    o.field(at + ".constrained_intra_pred_flag", v.constrained_intra_pred_flag);
    o.field(at + ".deblocking_filter_control_present_flag", v.deblocking_filter_control_present_flag);
    o.field(at + ".weighted_pred_flag", v.weighted_pred_flag);
    o.field(at + ".bottom_field_pic_order_in_frame_present_flag", v.bottom_field_pic_order_in_frame_present_flag);
    o.field(at + ".entropy_coding_mode_flag", v.entropy_coding_mode_flag);
    o.field(at + ".pic_scaling_matrix_present_flag", v.pic_scaling_matrix_present_flag);
}

// The quantiser fields are signed and relative to 26: an initial QP of 20 is written as
// pic_init_qp_minus26=-6. The set carries both its own id and the id of the SPS it belongs to;
// record_decode_parameters() uses only its own id as the name, so a PPS that keeps its id but
// moves to another SPS is recorded as changed content.
void put(Out& o, const std::string& at, const StdVideoH264PictureParameterSet& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".seq_parameter_set_id", v.seq_parameter_set_id);
    put(o, at + ".pic_parameter_set_id", v.pic_parameter_set_id);
    put(o, at + ".num_ref_idx_l0_default_active_minus1", v.num_ref_idx_l0_default_active_minus1);
    put(o, at + ".num_ref_idx_l1_default_active_minus1", v.num_ref_idx_l1_default_active_minus1);
    put(o, at + ".weighted_bipred_idc", v.weighted_bipred_idc);
    put(o, at + ".pic_init_qp_minus26", v.pic_init_qp_minus26);
    put(o, at + ".pic_init_qs_minus26", v.pic_init_qs_minus26);
    put(o, at + ".chroma_qp_index_offset", v.chroma_qp_index_offset);
    put(o, at + ".second_chroma_qp_index_offset", v.second_chroma_qp_index_offset);
    if (v.pScalingLists != nullptr) put(o, at + ".pScalingLists", *v.pScalingLists);
}

void put(Out& o, const std::string& at, const StdVideoDecodeH264PictureInfoFlags& v) {
    o.field(at + ".field_pic_flag", v.field_pic_flag);
    o.field(at + ".is_intra", v.is_intra);
    o.field(at + ".IdrPicFlag", v.IdrPicFlag);
    o.field(at + ".bottom_field_flag", v.bottom_field_flag);
    o.field(at + ".is_reference", v.is_reference);
    o.field(at + ".complementary_field_pair", v.complementary_field_pair);
}

// PicOrderCnt is an array of two, top field then bottom field, so it gives the lines
// "PicOrderCnt[0]" and "PicOrderCnt[1]". Both are written for field pictures as well, where only
// one of them may matter.
void put(Out& o, const std::string& at, const StdVideoDecodeH264PictureInfo& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".seq_parameter_set_id", v.seq_parameter_set_id);
    put(o, at + ".pic_parameter_set_id", v.pic_parameter_set_id);
    put(o, at + ".frame_num", v.frame_num);
    put(o, at + ".idr_pic_id", v.idr_pic_id);
    put(o, at + ".PicOrderCnt", v.PicOrderCnt);
}

void put(Out& o, const std::string& at, const StdVideoDecodeH264ReferenceInfoFlags& v) {
    o.field(at + ".top_field_flag", v.top_field_flag);
    o.field(at + ".bottom_field_flag", v.bottom_field_flag);
    o.field(at + ".used_for_long_term_reference", v.used_for_long_term_reference);
    o.field(at + ".is_non_existing", v.is_non_existing);
}

// The order of these lines also decides the order of the references in record_decode(), which
// sorts on this text: flags first, then FrameNum, then the two picture order counts. Moving a line
// here renumbers the references in the record.
void put(Out& o, const std::string& at, const StdVideoDecodeH264ReferenceInfo& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".FrameNum", v.FrameNum);
    put(o, at + ".PicOrderCnt", v.PicOrderCnt);
}

// Three arrays with one entry per temporal sub-layer, seven each, so 21 lines whatever
// sps_max_sub_layers_minus1 or vps_max_sub_layers_minus1 says. Entries for sub-layers the stream
// does not have are written as the caller left them.
void put(Out& o, const std::string& at, const StdVideoH265DecPicBufMgr& v) {
    put(o, at + ".max_latency_increase_plus1", v.max_latency_increase_plus1);
    put(o, at + ".max_dec_pic_buffering_minus1", v.max_dec_pic_buffering_minus1);
    put(o, at + ".max_num_reorder_pics", v.max_num_reorder_pics);
}

// The value arrays are written entry by entry at their full length, whereas cbr_flag is a single
// word with one bit per buffer: a cbr_flag of 3 means buffers 0 and 1 run at constant rate.
void put(Out& o, const std::string& at, const StdVideoH265SubLayerHrdParameters& v) {
    put(o, at + ".bit_rate_value_minus1", v.bit_rate_value_minus1);
    put(o, at + ".cpb_size_value_minus1", v.cpb_size_value_minus1);
    put(o, at + ".cpb_size_du_value_minus1", v.cpb_size_du_value_minus1);
    put(o, at + ".bit_rate_du_value_minus1", v.bit_rate_du_value_minus1);
    put(o, at + ".cbr_flag", v.cbr_flag);
}

void put(Out& o, const std::string& at, const StdVideoH265HrdFlags& v) {
    o.field(at + ".nal_hrd_parameters_present_flag", v.nal_hrd_parameters_present_flag);
    o.field(at + ".vcl_hrd_parameters_present_flag", v.vcl_hrd_parameters_present_flag);
    o.field(at + ".sub_pic_hrd_params_present_flag", v.sub_pic_hrd_params_present_flag);
    o.field(at + ".sub_pic_cpb_params_in_pic_timing_sei_flag", v.sub_pic_cpb_params_in_pic_timing_sei_flag);
    o.field(at + ".fixed_pic_rate_general_flag", v.fixed_pic_rate_general_flag);
    o.field(at + ".fixed_pic_rate_within_cvs_flag", v.fixed_pic_rate_within_cvs_flag);
    o.field(at + ".low_delay_hrd_flag", v.low_delay_hrd_flag);
}

void put(Out& o, const std::string& at, const StdVideoH265HrdParameters& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".tick_divisor_minus2", v.tick_divisor_minus2);
    put(o, at + ".du_cpb_removal_delay_increment_length_minus1", v.du_cpb_removal_delay_increment_length_minus1);
    put(o, at + ".dpb_output_delay_du_length_minus1", v.dpb_output_delay_du_length_minus1);
    put(o, at + ".bit_rate_scale", v.bit_rate_scale);
    put(o, at + ".cpb_size_scale", v.cpb_size_scale);
    put(o, at + ".cpb_size_du_scale", v.cpb_size_du_scale);
    put(o, at + ".initial_cpb_removal_delay_length_minus1", v.initial_cpb_removal_delay_length_minus1);
    put(o, at + ".au_cpb_removal_delay_length_minus1", v.au_cpb_removal_delay_length_minus1);
    put(o, at + ".dpb_output_delay_length_minus1", v.dpb_output_delay_length_minus1);
    put(o, at + ".cpb_cnt_minus1", v.cpb_cnt_minus1);
    put(o, at + ".elemental_duration_in_tc_minus1", v.elemental_duration_in_tc_minus1);
    if (v.pSubLayerHrdParametersNal != nullptr) put(o, at + ".pSubLayerHrdParametersNal", *v.pSubLayerHrdParametersNal);
    if (v.pSubLayerHrdParametersVcl != nullptr) put(o, at + ".pSubLayerHrdParametersVcl", *v.pSubLayerHrdParametersVcl);
}

void put(Out& o, const std::string& at, const StdVideoH265VpsFlags& v) {
    o.field(at + ".vps_temporal_id_nesting_flag", v.vps_temporal_id_nesting_flag);
    o.field(at + ".vps_sub_layer_ordering_info_present_flag", v.vps_sub_layer_ordering_info_present_flag);
    o.field(at + ".vps_timing_info_present_flag", v.vps_timing_info_present_flag);
    o.field(at + ".vps_poc_proportional_to_timing_flag", v.vps_poc_proportional_to_timing_flag);
}

void put(Out& o, const std::string& at, const StdVideoH265ProfileTierLevelFlags& v) {
    o.field(at + ".general_tier_flag", v.general_tier_flag);
    o.field(at + ".general_progressive_source_flag", v.general_progressive_source_flag);
    o.field(at + ".general_interlaced_source_flag", v.general_interlaced_source_flag);
    o.field(at + ".general_non_packed_constraint_flag", v.general_non_packed_constraint_flag);
    o.field(at + ".general_frame_only_constraint_flag", v.general_frame_only_constraint_flag);
}

// general_level_idc is the Std enumerant, counted from zero, and not the number coded in the
// stream: level 4.1 is written as 6, not 123. A decoder that passes the coded number would show up
// here as a differing line.
void put(Out& o, const std::string& at, const StdVideoH265ProfileTierLevel& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".general_profile_idc", v.general_profile_idc);
    put(o, at + ".general_level_idc", v.general_level_idc);
}

// The timing fields are written whether or not vps_timing_info_present_flag is set, so a value
// left in them without the flag still shows. The structures behind pointers are written where the
// pointer is not null.
void put(Out& o, const std::string& at, const StdVideoH265VideoParameterSet& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".vps_video_parameter_set_id", v.vps_video_parameter_set_id);
    put(o, at + ".vps_max_sub_layers_minus1", v.vps_max_sub_layers_minus1);
    put(o, at + ".vps_num_units_in_tick", v.vps_num_units_in_tick);
    put(o, at + ".vps_time_scale", v.vps_time_scale);
    put(o, at + ".vps_num_ticks_poc_diff_one_minus1", v.vps_num_ticks_poc_diff_one_minus1);
    if (v.pDecPicBufMgr != nullptr) put(o, at + ".pDecPicBufMgr", *v.pDecPicBufMgr);
    // pHrdParameters: its count is not in the structure; the decoders here pass none.
    if (v.pProfileTierLevel != nullptr) put(o, at + ".pProfileTierLevel", *v.pProfileTierLevel);
}

// The largest block of lines a single structure gives: 96 for the 4x4 lists, 384 each for 8x8 and
// 16x16, 128 for the two 32x32 lists and 8 for the DC coefficients, 1000 in total. The same
// overload serves the SPS and the PPS, told apart by the path in `at`.
void put(Out& o, const std::string& at, const StdVideoH265ScalingLists& v) {
    put(o, at + ".ScalingList4x4", v.ScalingList4x4);
    put(o, at + ".ScalingList8x8", v.ScalingList8x8);
    put(o, at + ".ScalingList16x16", v.ScalingList16x16);
    put(o, at + ".ScalingList32x32", v.ScalingList32x32);
    put(o, at + ".ScalingListDCCoef16x16", v.ScalingListDCCoef16x16);
    put(o, at + ".ScalingListDCCoef32x32", v.ScalingListDCCoef32x32);
}

void put(Out& o, const std::string& at, const StdVideoH265SpsVuiFlags& v) {
    o.field(at + ".aspect_ratio_info_present_flag", v.aspect_ratio_info_present_flag);
    o.field(at + ".overscan_info_present_flag", v.overscan_info_present_flag);
    o.field(at + ".overscan_appropriate_flag", v.overscan_appropriate_flag);
    o.field(at + ".video_signal_type_present_flag", v.video_signal_type_present_flag);
    o.field(at + ".video_full_range_flag", v.video_full_range_flag);
    o.field(at + ".colour_description_present_flag", v.colour_description_present_flag);
    o.field(at + ".chroma_loc_info_present_flag", v.chroma_loc_info_present_flag);
    o.field(at + ".neutral_chroma_indication_flag", v.neutral_chroma_indication_flag);
    o.field(at + ".field_seq_flag", v.field_seq_flag);
    o.field(at + ".frame_field_info_present_flag", v.frame_field_info_present_flag);
    o.field(at + ".default_display_window_flag", v.default_display_window_flag);
    o.field(at + ".vui_timing_info_present_flag", v.vui_timing_info_present_flag);
    o.field(at + ".vui_poc_proportional_to_timing_flag", v.vui_poc_proportional_to_timing_flag);
    o.field(at + ".vui_hrd_parameters_present_flag", v.vui_hrd_parameters_present_flag);
    o.field(at + ".bitstream_restriction_flag", v.bitstream_restriction_flag);
    o.field(at + ".tiles_fixed_structure_flag", v.tiles_fixed_structure_flag);
    o.field(at + ".motion_vectors_over_pic_boundaries_flag", v.motion_vectors_over_pic_boundaries_flag);
    o.field(at + ".restricted_ref_pic_lists_flag", v.restricted_ref_pic_lists_flag);
}

// The default display window offsets and the timing fields are written even when
// default_display_window_flag or vui_timing_info_present_flag is zero. What the decoder leaves in
// members that the flags switch off is therefore part of the comparison.
void put(Out& o, const std::string& at, const StdVideoH265SequenceParameterSetVui& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".aspect_ratio_idc", v.aspect_ratio_idc);
    put(o, at + ".sar_width", v.sar_width);
    put(o, at + ".sar_height", v.sar_height);
    put(o, at + ".video_format", v.video_format);
    put(o, at + ".colour_primaries", v.colour_primaries);
    put(o, at + ".transfer_characteristics", v.transfer_characteristics);
    put(o, at + ".matrix_coeffs", v.matrix_coeffs);
    put(o, at + ".chroma_sample_loc_type_top_field", v.chroma_sample_loc_type_top_field);
    put(o, at + ".chroma_sample_loc_type_bottom_field", v.chroma_sample_loc_type_bottom_field);
    put(o, at + ".def_disp_win_left_offset", v.def_disp_win_left_offset);
    put(o, at + ".def_disp_win_right_offset", v.def_disp_win_right_offset);
    put(o, at + ".def_disp_win_top_offset", v.def_disp_win_top_offset);
    put(o, at + ".def_disp_win_bottom_offset", v.def_disp_win_bottom_offset);
    put(o, at + ".vui_num_units_in_tick", v.vui_num_units_in_tick);
    put(o, at + ".vui_time_scale", v.vui_time_scale);
    put(o, at + ".vui_num_ticks_poc_diff_one_minus1", v.vui_num_ticks_poc_diff_one_minus1);
    put(o, at + ".min_spatial_segmentation_idc", v.min_spatial_segmentation_idc);
    put(o, at + ".max_bytes_per_pic_denom", v.max_bytes_per_pic_denom);
    put(o, at + ".max_bits_per_min_cu_denom", v.max_bits_per_min_cu_denom);
    put(o, at + ".log2_max_mv_length_horizontal", v.log2_max_mv_length_horizontal);
    put(o, at + ".log2_max_mv_length_vertical", v.log2_max_mv_length_vertical);
    if (v.pHrdParameters != nullptr) put(o, at + ".pHrdParameters", *v.pHrdParameters);
}

// Three components of 128 entries each, 384 lines, whenever an SPS or PPS points at palette
// entries. The counts of initializers in those sets do not shorten it.
void put(Out& o, const std::string& at, const StdVideoH265PredictorPaletteEntries& v) {
    put(o, at + ".PredictorPaletteEntries", v.PredictorPaletteEntries);
}

void put(Out& o, const std::string& at, const StdVideoH265SpsFlags& v) {
    o.field(at + ".sps_temporal_id_nesting_flag", v.sps_temporal_id_nesting_flag);
    o.field(at + ".separate_colour_plane_flag", v.separate_colour_plane_flag);
    o.field(at + ".conformance_window_flag", v.conformance_window_flag);
    o.field(at + ".sps_sub_layer_ordering_info_present_flag", v.sps_sub_layer_ordering_info_present_flag);
    o.field(at + ".scaling_list_enabled_flag", v.scaling_list_enabled_flag);
    o.field(at + ".sps_scaling_list_data_present_flag", v.sps_scaling_list_data_present_flag);
    o.field(at + ".amp_enabled_flag", v.amp_enabled_flag);
    o.field(at + ".sample_adaptive_offset_enabled_flag", v.sample_adaptive_offset_enabled_flag);
    o.field(at + ".pcm_enabled_flag", v.pcm_enabled_flag);
    o.field(at + ".pcm_loop_filter_disabled_flag", v.pcm_loop_filter_disabled_flag);
    o.field(at + ".long_term_ref_pics_present_flag", v.long_term_ref_pics_present_flag);
    o.field(at + ".sps_temporal_mvp_enabled_flag", v.sps_temporal_mvp_enabled_flag);
    o.field(at + ".strong_intra_smoothing_enabled_flag", v.strong_intra_smoothing_enabled_flag);
    o.field(at + ".vui_parameters_present_flag", v.vui_parameters_present_flag);
    o.field(at + ".sps_extension_present_flag", v.sps_extension_present_flag);
    o.field(at + ".sps_range_extension_flag", v.sps_range_extension_flag);
    o.field(at + ".transform_skip_rotation_enabled_flag", v.transform_skip_rotation_enabled_flag);
    o.field(at + ".transform_skip_context_enabled_flag", v.transform_skip_context_enabled_flag);
    o.field(at + ".implicit_rdpcm_enabled_flag", v.implicit_rdpcm_enabled_flag);
    o.field(at + ".explicit_rdpcm_enabled_flag", v.explicit_rdpcm_enabled_flag);
    o.field(at + ".extended_precision_processing_flag", v.extended_precision_processing_flag);
    o.field(at + ".intra_smoothing_disabled_flag", v.intra_smoothing_disabled_flag);
    o.field(at + ".high_precision_offsets_enabled_flag", v.high_precision_offsets_enabled_flag);
    o.field(at + ".persistent_rice_adaptation_enabled_flag", v.persistent_rice_adaptation_enabled_flag);
    o.field(at + ".cabac_bypass_alignment_enabled_flag", v.cabac_bypass_alignment_enabled_flag);
    o.field(at + ".sps_scc_extension_flag", v.sps_scc_extension_flag);
    o.field(at + ".sps_curr_pic_ref_enabled_flag", v.sps_curr_pic_ref_enabled_flag);
    o.field(at + ".palette_mode_enabled_flag", v.palette_mode_enabled_flag);
    o.field(at + ".sps_palette_predictor_initializers_present_flag", v.sps_palette_predictor_initializers_present_flag);
    o.field(at + ".intra_boundary_filtering_disabled_flag", v.intra_boundary_filtering_disabled_flag);
}

void put(Out& o, const std::string& at, const StdVideoH265ShortTermRefPicSetFlags& v) {
    o.field(at + ".inter_ref_pic_set_prediction_flag", v.inter_ref_pic_set_prediction_flag);
    o.field(at + ".delta_rps_sign", v.delta_rps_sign);
}

// The used_by_curr_pic members are masks with one bit per picture, so used_by_curr_pic_s0_flag=5
// marks pictures 0 and 2. The delta arrays are written at full length, past num_negative_pics and
// num_positive_pics. Their entries are stored minus one: delta_poc_s0_minus1[0]=0 stands for a
// distance of one picture order count.
void put(Out& o, const std::string& at, const StdVideoH265ShortTermRefPicSet& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".delta_idx_minus1", v.delta_idx_minus1);
    put(o, at + ".use_delta_flag", v.use_delta_flag);
    put(o, at + ".abs_delta_rps_minus1", v.abs_delta_rps_minus1);
    put(o, at + ".used_by_curr_pic_flag", v.used_by_curr_pic_flag);
    put(o, at + ".used_by_curr_pic_s0_flag", v.used_by_curr_pic_s0_flag);
    put(o, at + ".used_by_curr_pic_s1_flag", v.used_by_curr_pic_s1_flag);
    put(o, at + ".num_negative_pics", v.num_negative_pics);
    put(o, at + ".num_positive_pics", v.num_positive_pics);
    put(o, at + ".delta_poc_s0_minus1", v.delta_poc_s0_minus1);
    put(o, at + ".delta_poc_s1_minus1", v.delta_poc_s1_minus1);
}

// The flag member is a mask whose bit i belongs to lt_ref_pic_poc_lsb_sps[i]. The whole array of
// 32 is written; how many entries are meant is in the num_long_term_ref_pics_sps line of the SPS.
void put(Out& o, const std::string& at, const StdVideoH265LongTermRefPicsSps& v) {
    put(o, at + ".used_by_curr_pic_lt_sps_flag", v.used_by_curr_pic_lt_sps_flag);
    put(o, at + ".lt_ref_pic_poc_lsb_sps", v.lt_ref_pic_poc_lsb_sps);
}

// The block size fields are logarithms in the coded form of the standard. With
// log2_min_luma_coding_block_size_minus3=0 and log2_diff_max_min_luma_coding_block_size=3 the
// smallest coding block is 1 << 3 = 8 samples and the largest 1 << 6 = 64.
void put(Out& o, const std::string& at, const StdVideoH265SequenceParameterSet& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".chroma_format_idc", v.chroma_format_idc);
    put(o, at + ".pic_width_in_luma_samples", v.pic_width_in_luma_samples);
    put(o, at + ".pic_height_in_luma_samples", v.pic_height_in_luma_samples);
    put(o, at + ".sps_video_parameter_set_id", v.sps_video_parameter_set_id);
    put(o, at + ".sps_max_sub_layers_minus1", v.sps_max_sub_layers_minus1);
    put(o, at + ".sps_seq_parameter_set_id", v.sps_seq_parameter_set_id);
    put(o, at + ".bit_depth_luma_minus8", v.bit_depth_luma_minus8);
    put(o, at + ".bit_depth_chroma_minus8", v.bit_depth_chroma_minus8);
    put(o, at + ".log2_max_pic_order_cnt_lsb_minus4", v.log2_max_pic_order_cnt_lsb_minus4);
    put(o, at + ".log2_min_luma_coding_block_size_minus3", v.log2_min_luma_coding_block_size_minus3);
    put(o, at + ".log2_diff_max_min_luma_coding_block_size", v.log2_diff_max_min_luma_coding_block_size);
    put(o, at + ".log2_min_luma_transform_block_size_minus2", v.log2_min_luma_transform_block_size_minus2);
    put(o, at + ".log2_diff_max_min_luma_transform_block_size", v.log2_diff_max_min_luma_transform_block_size);
    put(o, at + ".max_transform_hierarchy_depth_inter", v.max_transform_hierarchy_depth_inter);
    put(o, at + ".max_transform_hierarchy_depth_intra", v.max_transform_hierarchy_depth_intra);
    put(o, at + ".num_short_term_ref_pic_sets", v.num_short_term_ref_pic_sets);
    put(o, at + ".num_long_term_ref_pics_sps", v.num_long_term_ref_pics_sps);
    put(o, at + ".pcm_sample_bit_depth_luma_minus1", v.pcm_sample_bit_depth_luma_minus1);
    put(o, at + ".pcm_sample_bit_depth_chroma_minus1", v.pcm_sample_bit_depth_chroma_minus1);
    put(o, at + ".log2_min_pcm_luma_coding_block_size_minus3", v.log2_min_pcm_luma_coding_block_size_minus3);
    put(o, at + ".log2_diff_max_min_pcm_luma_coding_block_size", v.log2_diff_max_min_pcm_luma_coding_block_size);
    put(o, at + ".palette_max_size", v.palette_max_size);
    put(o, at + ".delta_palette_max_predictor_size", v.delta_palette_max_predictor_size);
    put(o, at + ".motion_vector_resolution_control_idc", v.motion_vector_resolution_control_idc);
    put(o, at + ".sps_num_palette_predictor_initializers_minus1", v.sps_num_palette_predictor_initializers_minus1);
    put(o, at + ".conf_win_left_offset", v.conf_win_left_offset);
    put(o, at + ".conf_win_right_offset", v.conf_win_right_offset);
    put(o, at + ".conf_win_top_offset", v.conf_win_top_offset);
    put(o, at + ".conf_win_bottom_offset", v.conf_win_bottom_offset);
    if (v.pProfileTierLevel != nullptr) put(o, at + ".pProfileTierLevel", *v.pProfileTierLevel);
    if (v.pDecPicBufMgr != nullptr) put(o, at + ".pDecPicBufMgr", *v.pDecPicBufMgr);
    if (v.pScalingLists != nullptr) put(o, at + ".pScalingLists", *v.pScalingLists);
    // An array of structures: put_n() hands each element to the overload for a short-term set,
    // which gives paths such as ".pShortTermRefPicSet[1].num_negative_pics". The sets are written
    // in their stored order, because slices refer to them by index.
    put_n(o, at + ".pShortTermRefPicSet", v.pShortTermRefPicSet, v.num_short_term_ref_pic_sets);
    if (v.pLongTermRefPicsSps != nullptr) put(o, at + ".pLongTermRefPicsSps", *v.pLongTermRefPicsSps);
    if (v.pSequenceParameterSetVui != nullptr) put(o, at + ".pSequenceParameterSetVui", *v.pSequenceParameterSetVui);
    if (v.pPredictorPaletteEntries != nullptr) put(o, at + ".pPredictorPaletteEntries", *v.pPredictorPaletteEntries);
}

void put(Out& o, const std::string& at, const StdVideoH265PpsFlags& v) {
    o.field(at + ".dependent_slice_segments_enabled_flag", v.dependent_slice_segments_enabled_flag);
    o.field(at + ".output_flag_present_flag", v.output_flag_present_flag);
    o.field(at + ".sign_data_hiding_enabled_flag", v.sign_data_hiding_enabled_flag);
    o.field(at + ".cabac_init_present_flag", v.cabac_init_present_flag);
    o.field(at + ".constrained_intra_pred_flag", v.constrained_intra_pred_flag);
    o.field(at + ".transform_skip_enabled_flag", v.transform_skip_enabled_flag);
    o.field(at + ".cu_qp_delta_enabled_flag", v.cu_qp_delta_enabled_flag);
    o.field(at + ".pps_slice_chroma_qp_offsets_present_flag", v.pps_slice_chroma_qp_offsets_present_flag);
    o.field(at + ".weighted_pred_flag", v.weighted_pred_flag);
    o.field(at + ".weighted_bipred_flag", v.weighted_bipred_flag);
    o.field(at + ".transquant_bypass_enabled_flag", v.transquant_bypass_enabled_flag);
    o.field(at + ".tiles_enabled_flag", v.tiles_enabled_flag);
    o.field(at + ".entropy_coding_sync_enabled_flag", v.entropy_coding_sync_enabled_flag);
    o.field(at + ".uniform_spacing_flag", v.uniform_spacing_flag);
    o.field(at + ".loop_filter_across_tiles_enabled_flag", v.loop_filter_across_tiles_enabled_flag);
    o.field(at + ".pps_loop_filter_across_slices_enabled_flag", v.pps_loop_filter_across_slices_enabled_flag);
    o.field(at + ".deblocking_filter_control_present_flag", v.deblocking_filter_control_present_flag);
    o.field(at + ".deblocking_filter_override_enabled_flag", v.deblocking_filter_override_enabled_flag);
    o.field(at + ".pps_deblocking_filter_disabled_flag", v.pps_deblocking_filter_disabled_flag);
    o.field(at + ".pps_scaling_list_data_present_flag", v.pps_scaling_list_data_present_flag);
    o.field(at + ".lists_modification_present_flag", v.lists_modification_present_flag);
    o.field(at + ".slice_segment_header_extension_present_flag", v.slice_segment_header_extension_present_flag);
    o.field(at + ".pps_extension_present_flag", v.pps_extension_present_flag);
    o.field(at + ".cross_component_prediction_enabled_flag", v.cross_component_prediction_enabled_flag);
    o.field(at + ".chroma_qp_offset_list_enabled_flag", v.chroma_qp_offset_list_enabled_flag);
    o.field(at + ".pps_curr_pic_ref_enabled_flag", v.pps_curr_pic_ref_enabled_flag);
    o.field(at + ".residual_adaptive_colour_transform_enabled_flag", v.residual_adaptive_colour_transform_enabled_flag);
    o.field(at + ".pps_slice_act_qp_offsets_present_flag", v.pps_slice_act_qp_offsets_present_flag);
    o.field(at + ".pps_palette_predictor_initializers_present_flag", v.pps_palette_predictor_initializers_present_flag);
    o.field(at + ".monochrome_palette_flag", v.monochrome_palette_flag);
    o.field(at + ".pps_range_extension_flag", v.pps_range_extension_flag);
}

// The tile arrays at column_width_minus1 and row_height_minus1 have a fixed length and are written
// in full even with tiles_enabled_flag at zero, as are the chroma QP offset lists. Besides its own
// id the set names its SPS and VPS, so a PPS kept under the same id but tied to another SPS or VPS
// counts as changed.
void put(Out& o, const std::string& at, const StdVideoH265PictureParameterSet& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".pps_pic_parameter_set_id", v.pps_pic_parameter_set_id);
    put(o, at + ".pps_seq_parameter_set_id", v.pps_seq_parameter_set_id);
    put(o, at + ".sps_video_parameter_set_id", v.sps_video_parameter_set_id);
    put(o, at + ".num_extra_slice_header_bits", v.num_extra_slice_header_bits);
    put(o, at + ".num_ref_idx_l0_default_active_minus1", v.num_ref_idx_l0_default_active_minus1);
    put(o, at + ".num_ref_idx_l1_default_active_minus1", v.num_ref_idx_l1_default_active_minus1);
    put(o, at + ".init_qp_minus26", v.init_qp_minus26);
    put(o, at + ".diff_cu_qp_delta_depth", v.diff_cu_qp_delta_depth);
    put(o, at + ".pps_cb_qp_offset", v.pps_cb_qp_offset);
    put(o, at + ".pps_cr_qp_offset", v.pps_cr_qp_offset);
    put(o, at + ".pps_beta_offset_div2", v.pps_beta_offset_div2);
    put(o, at + ".pps_tc_offset_div2", v.pps_tc_offset_div2);
    put(o, at + ".log2_parallel_merge_level_minus2", v.log2_parallel_merge_level_minus2);
    put(o, at + ".log2_max_transform_skip_block_size_minus2", v.log2_max_transform_skip_block_size_minus2);
    put(o, at + ".diff_cu_chroma_qp_offset_depth", v.diff_cu_chroma_qp_offset_depth);
    put(o, at + ".chroma_qp_offset_list_len_minus1", v.chroma_qp_offset_list_len_minus1);
    put(o, at + ".cb_qp_offset_list", v.cb_qp_offset_list);
    put(o, at + ".cr_qp_offset_list", v.cr_qp_offset_list);
    put(o, at + ".log2_sao_offset_scale_luma", v.log2_sao_offset_scale_luma);
    put(o, at + ".log2_sao_offset_scale_chroma", v.log2_sao_offset_scale_chroma);
    put(o, at + ".pps_act_y_qp_offset_plus5", v.pps_act_y_qp_offset_plus5);
    put(o, at + ".pps_act_cb_qp_offset_plus5", v.pps_act_cb_qp_offset_plus5);
    put(o, at + ".pps_act_cr_qp_offset_plus3", v.pps_act_cr_qp_offset_plus3);
    put(o, at + ".pps_num_palette_predictor_initializers", v.pps_num_palette_predictor_initializers);
    put(o, at + ".luma_bit_depth_entry_minus8", v.luma_bit_depth_entry_minus8);
    put(o, at + ".chroma_bit_depth_entry_minus8", v.chroma_bit_depth_entry_minus8);
    put(o, at + ".num_tile_columns_minus1", v.num_tile_columns_minus1);
    put(o, at + ".num_tile_rows_minus1", v.num_tile_rows_minus1);
    put(o, at + ".column_width_minus1", v.column_width_minus1);
    put(o, at + ".row_height_minus1", v.row_height_minus1);
    if (v.pScalingLists != nullptr) put(o, at + ".pScalingLists", *v.pScalingLists);
    if (v.pPredictorPaletteEntries != nullptr) put(o, at + ".pPredictorPaletteEntries", *v.pPredictorPaletteEntries);
}

void put(Out& o, const std::string& at, const StdVideoDecodeH265PictureInfoFlags& v) {
    o.field(at + ".IrapPicFlag", v.IrapPicFlag);
    o.field(at + ".IdrPicFlag", v.IdrPicFlag);
    o.field(at + ".IsReference", v.IsReference);
    o.field(at + ".short_term_ref_pic_set_sps_flag", v.short_term_ref_pic_set_sps_flag);
}

// The three RefPicSet arrays hold DPB slot indices in Vulkan, with 255 for an unused entry. Unlike
// the Std reference fields, these lines therefore change with the slots a decoder picks: two
// decoders may decode the same picture from the same references and still differ here.
void put(Out& o, const std::string& at, const StdVideoDecodeH265PictureInfo& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".sps_video_parameter_set_id", v.sps_video_parameter_set_id);
    put(o, at + ".pps_seq_parameter_set_id", v.pps_seq_parameter_set_id);
    put(o, at + ".pps_pic_parameter_set_id", v.pps_pic_parameter_set_id);
    put(o, at + ".NumDeltaPocsOfRefRpsIdx", v.NumDeltaPocsOfRefRpsIdx);
    put(o, at + ".PicOrderCntVal", v.PicOrderCntVal);
    put(o, at + ".NumBitsForSTRefPicSetInSlice", v.NumBitsForSTRefPicSetInSlice);
    put(o, at + ".RefPicSetStCurrBefore", v.RefPicSetStCurrBefore);
    put(o, at + ".RefPicSetStCurrAfter", v.RefPicSetStCurrAfter);
    put(o, at + ".RefPicSetLtCurr", v.RefPicSetLtCurr);
}

void put(Out& o, const std::string& at, const StdVideoDecodeH265ReferenceInfoFlags& v) {
    o.field(at + ".used_for_long_term_reference", v.used_for_long_term_reference);
    o.field(at + ".unused_for_reference", v.unused_for_reference);
}

// Because record_decode() sorts references on this text, long-term references come after
// short-term ones here: the used_for_long_term_reference line is compared before the picture order
// count.
void put(Out& o, const std::string& at, const StdVideoDecodeH265ReferenceInfo& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".PicOrderCntVal", v.PicOrderCntVal);
}

void put(Out& o, const std::string& at, const StdVideoAV1ColorConfigFlags& v) {
    o.field(at + ".mono_chrome", v.mono_chrome);
    o.field(at + ".color_range", v.color_range);
    o.field(at + ".separate_uv_delta_q", v.separate_uv_delta_q);
    o.field(at + ".color_description_present_flag", v.color_description_present_flag);
}

// BitDepth is the plain number of bits, such as 10, whereas the colour primaries, transfer, matrix
// and sample position members are enums written as numbers.
void put(Out& o, const std::string& at, const StdVideoAV1ColorConfig& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".BitDepth", v.BitDepth);
    put(o, at + ".subsampling_x", v.subsampling_x);
    put(o, at + ".subsampling_y", v.subsampling_y);
    put(o, at + ".color_primaries", v.color_primaries);
    put(o, at + ".transfer_characteristics", v.transfer_characteristics);
    put(o, at + ".matrix_coefficients", v.matrix_coefficients);
    put(o, at + ".chroma_sample_position", v.chroma_sample_position);
}

void put(Out& o, const std::string& at, const StdVideoAV1TimingInfoFlags& v) {
    o.field(at + ".equal_picture_interval", v.equal_picture_interval);
}

void put(Out& o, const std::string& at, const StdVideoAV1TimingInfo& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".num_units_in_display_tick", v.num_units_in_display_tick);
    put(o, at + ".time_scale", v.time_scale);
    put(o, at + ".num_ticks_per_picture_minus_1", v.num_ticks_per_picture_minus_1);
}

void put(Out& o, const std::string& at, const StdVideoAV1LoopFilterFlags& v) {
    o.field(at + ".loop_filter_delta_enabled", v.loop_filter_delta_enabled);
    o.field(at + ".loop_filter_delta_update", v.loop_filter_delta_update);
}

// update_ref_delta and update_mode_delta are masks, one bit per entry of the delta array that
// follows them. The deltas are signed and are written in full, including the entries whose update
// bit is clear.
void put(Out& o, const std::string& at, const StdVideoAV1LoopFilter& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".loop_filter_level", v.loop_filter_level);
    put(o, at + ".loop_filter_sharpness", v.loop_filter_sharpness);
    put(o, at + ".update_ref_delta", v.update_ref_delta);
    put(o, at + ".loop_filter_ref_deltas", v.loop_filter_ref_deltas);
    put(o, at + ".update_mode_delta", v.update_mode_delta);
    put(o, at + ".loop_filter_mode_deltas", v.loop_filter_mode_deltas);
}

void put(Out& o, const std::string& at, const StdVideoAV1QuantizationFlags& v) {
    o.field(at + ".using_qmatrix", v.using_qmatrix);
    o.field(at + ".diff_uv_delta", v.diff_uv_delta);
}

// The DeltaQ members are signed offsets to base_q_idx and can appear as negative numbers. The qm
// values are written even when using_qmatrix is zero.
void put(Out& o, const std::string& at, const StdVideoAV1Quantization& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".base_q_idx", v.base_q_idx);
    put(o, at + ".DeltaQYDc", v.DeltaQYDc);
    put(o, at + ".DeltaQUDc", v.DeltaQUDc);
    put(o, at + ".DeltaQUAc", v.DeltaQUAc);
    put(o, at + ".DeltaQVDc", v.DeltaQVDc);
    put(o, at + ".DeltaQVAc", v.DeltaQVAc);
    put(o, at + ".qm_y", v.qm_y);
    put(o, at + ".qm_u", v.qm_u);
    put(o, at + ".qm_v", v.qm_v);
}

// FeatureEnabled has one mask per segment and FeatureData one row of eight values per segment, 8 +
// 64 = 72 lines. FeatureEnabled[2]=1 says that only feature 0 of segment 2 is on, whose value is
// FeatureData[2][0]; the other values in that row are written all the same.
void put(Out& o, const std::string& at, const StdVideoAV1Segmentation& v) {
    put(o, at + ".FeatureEnabled", v.FeatureEnabled);
    put(o, at + ".FeatureData", v.FeatureData);
}

void put(Out& o, const std::string& at, const StdVideoAV1TileInfoFlags& v) {
    o.field(at + ".uniform_tile_spacing_flag", v.uniform_tile_spacing_flag);
}

void put(Out& o, const std::string& at, const StdVideoAV1TileInfo& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".TileCols", v.TileCols);
    put(o, at + ".TileRows", v.TileRows);
    put(o, at + ".context_update_tile_id", v.context_update_tile_id);
    put(o, at + ".tile_size_bytes_minus_1", v.tile_size_bytes_minus_1);
    // The start arrays have one entry more than there are tiles, the last being the end of the
    // picture, while the size arrays have exactly one entry per tile. Two tile columns give
    // pMiColStarts[0] to [2] but pWidthInSbsMinus1[0] and [1]. The caller's arrays must be that
    // long; a null one is left out by put_n().
    put_n(o, at + ".pMiColStarts", v.pMiColStarts, v.TileCols + 1u);
    put_n(o, at + ".pMiRowStarts", v.pMiRowStarts, v.TileRows + 1u);
    put_n(o, at + ".pWidthInSbsMinus1", v.pWidthInSbsMinus1, v.TileCols);
    put_n(o, at + ".pHeightInSbsMinus1", v.pHeightInSbsMinus1, v.TileRows);
}

// The strength arrays are written at their full length of eight, although only the first 1 <<
// cdef_bits entries take part in decoding: with cdef_bits=1 two entries are in use and eight are
// recorded.
void put(Out& o, const std::string& at, const StdVideoAV1CDEF& v) {
    put(o, at + ".cdef_damping_minus_3", v.cdef_damping_minus_3);
    put(o, at + ".cdef_bits", v.cdef_bits);
    put(o, at + ".cdef_y_pri_strength", v.cdef_y_pri_strength);
    put(o, at + ".cdef_y_sec_strength", v.cdef_y_sec_strength);
    put(o, at + ".cdef_uv_pri_strength", v.cdef_uv_pri_strength);
    put(o, at + ".cdef_uv_sec_strength", v.cdef_uv_sec_strength);
}

// One entry per plane in both arrays, in the order Y, U, V. The UsesLr and usesChromaLr flags that
// say whether they matter are among the flags of the picture info, not here.
void put(Out& o, const std::string& at, const StdVideoAV1LoopRestoration& v) {
    put(o, at + ".FrameRestorationType", v.FrameRestorationType);
    put(o, at + ".LoopRestorationSize", v.LoopRestorationSize);
}

// Both arrays are indexed by reference frame, with six parameters for each of the eight, so 8 + 48
// = 56 lines. The parameters are signed fixed-point numbers with 16 fractional bits: a scale of
// exactly 1.0 is written as 65536.
void put(Out& o, const std::string& at, const StdVideoAV1GlobalMotion& v) {
    put(o, at + ".GmType", v.GmType);
    put(o, at + ".gm_params", v.gm_params);
}

void put(Out& o, const std::string& at, const StdVideoAV1FilmGrainFlags& v) {
    o.field(at + ".chroma_scaling_from_luma", v.chroma_scaling_from_luma);
    o.field(at + ".overlap_flag", v.overlap_flag);
    o.field(at + ".clip_to_restricted_range", v.clip_to_restricted_range);
    o.field(at + ".update_grain", v.update_grain);
}

// The point arrays and the autoregression coefficients are written at their full length whatever
// num_y_points, num_cb_points, num_cr_points and ar_coeff_lag say. The coefficients carry an
// offset: 128 in an ar_coeffs line stands for a coefficient of zero.
void put(Out& o, const std::string& at, const StdVideoAV1FilmGrain& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".grain_scaling_minus_8", v.grain_scaling_minus_8);
    put(o, at + ".ar_coeff_lag", v.ar_coeff_lag);
    put(o, at + ".ar_coeff_shift_minus_6", v.ar_coeff_shift_minus_6);
    put(o, at + ".grain_scale_shift", v.grain_scale_shift);
    put(o, at + ".grain_seed", v.grain_seed);
    put(o, at + ".film_grain_params_ref_idx", v.film_grain_params_ref_idx);
    put(o, at + ".num_y_points", v.num_y_points);
    put(o, at + ".point_y_value", v.point_y_value);
    put(o, at + ".point_y_scaling", v.point_y_scaling);
    put(o, at + ".num_cb_points", v.num_cb_points);
    put(o, at + ".point_cb_value", v.point_cb_value);
    put(o, at + ".point_cb_scaling", v.point_cb_scaling);
    put(o, at + ".num_cr_points", v.num_cr_points);
    put(o, at + ".point_cr_value", v.point_cr_value);
    put(o, at + ".point_cr_scaling", v.point_cr_scaling);
    put(o, at + ".ar_coeffs_y_plus_128", v.ar_coeffs_y_plus_128);
    put(o, at + ".ar_coeffs_cb_plus_128", v.ar_coeffs_cb_plus_128);
    put(o, at + ".ar_coeffs_cr_plus_128", v.ar_coeffs_cr_plus_128);
    put(o, at + ".cb_mult", v.cb_mult);
    put(o, at + ".cb_luma_mult", v.cb_luma_mult);
    put(o, at + ".cb_offset", v.cb_offset);
    put(o, at + ".cr_mult", v.cr_mult);
    put(o, at + ".cr_luma_mult", v.cr_luma_mult);
    put(o, at + ".cr_offset", v.cr_offset);
}

// The members written are the named flags; the structure's reserved bits are not among them, so
// garbage in those bits cannot make two equal sequence headers look different to
// Recorder::parameter_set().
void put(Out& o, const std::string& at, const StdVideoAV1SequenceHeaderFlags& v) {
    o.field(at + ".still_picture", v.still_picture);
    o.field(at + ".reduced_still_picture_header", v.reduced_still_picture_header);
    o.field(at + ".use_128x128_superblock", v.use_128x128_superblock);
    o.field(at + ".enable_filter_intra", v.enable_filter_intra);
    o.field(at + ".enable_intra_edge_filter", v.enable_intra_edge_filter);
    o.field(at + ".enable_interintra_compound", v.enable_interintra_compound);
    o.field(at + ".enable_masked_compound", v.enable_masked_compound);
    o.field(at + ".enable_warped_motion", v.enable_warped_motion);
    o.field(at + ".enable_dual_filter", v.enable_dual_filter);
    o.field(at + ".enable_order_hint", v.enable_order_hint);
    o.field(at + ".enable_jnt_comp", v.enable_jnt_comp);
    o.field(at + ".enable_ref_frame_mvs", v.enable_ref_frame_mvs);
    o.field(at + ".frame_id_numbers_present_flag", v.frame_id_numbers_present_flag);
    o.field(at + ".enable_superres", v.enable_superres);
    o.field(at + ".enable_cdef", v.enable_cdef);
    o.field(at + ".enable_restoration", v.enable_restoration);
    o.field(at + ".film_grain_params_present", v.film_grain_params_present);
    o.field(at + ".timing_info_present_flag", v.timing_info_present_flag);
    o.field(at + ".initial_display_delay_present_flag", v.initial_display_delay_present_flag);
}

// The frame size is stored minus one, and so are the widths of the fields that code it: a maximum
// width of 1920 is max_frame_width_minus_1=1919, which needs 11 bits and so at least
// frame_width_bits_minus_1=10. The header has no id, which is why record_decode_parameters() names
// it with a fixed 0.
void put(Out& o, const std::string& at, const StdVideoAV1SequenceHeader& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".seq_profile", v.seq_profile);
    put(o, at + ".frame_width_bits_minus_1", v.frame_width_bits_minus_1);
    put(o, at + ".frame_height_bits_minus_1", v.frame_height_bits_minus_1);
    put(o, at + ".max_frame_width_minus_1", v.max_frame_width_minus_1);
    put(o, at + ".max_frame_height_minus_1", v.max_frame_height_minus_1);
    put(o, at + ".delta_frame_id_length_minus_2", v.delta_frame_id_length_minus_2);
    put(o, at + ".additional_frame_id_length_minus_1", v.additional_frame_id_length_minus_1);
    put(o, at + ".order_hint_bits_minus_1", v.order_hint_bits_minus_1);
    put(o, at + ".seq_force_integer_mv", v.seq_force_integer_mv);
    put(o, at + ".seq_force_screen_content_tools", v.seq_force_screen_content_tools);
    if (v.pColorConfig != nullptr) put(o, at + ".pColorConfig", *v.pColorConfig);
    if (v.pTimingInfo != nullptr) put(o, at + ".pTimingInfo", *v.pTimingInfo);
}

void put(Out& o, const std::string& at, const StdVideoDecodeAV1PictureInfoFlags& v) {
    o.field(at + ".error_resilient_mode", v.error_resilient_mode);
    o.field(at + ".disable_cdf_update", v.disable_cdf_update);
    o.field(at + ".use_superres", v.use_superres);
    o.field(at + ".render_and_frame_size_different", v.render_and_frame_size_different);
    o.field(at + ".allow_screen_content_tools", v.allow_screen_content_tools);
    o.field(at + ".is_filter_switchable", v.is_filter_switchable);
    o.field(at + ".force_integer_mv", v.force_integer_mv);
    o.field(at + ".frame_size_override_flag", v.frame_size_override_flag);
    o.field(at + ".buffer_removal_time_present_flag", v.buffer_removal_time_present_flag);
    o.field(at + ".allow_intrabc", v.allow_intrabc);
    o.field(at + ".frame_refs_short_signaling", v.frame_refs_short_signaling);
    o.field(at + ".allow_high_precision_mv", v.allow_high_precision_mv);
    o.field(at + ".is_motion_mode_switchable", v.is_motion_mode_switchable);
    o.field(at + ".use_ref_frame_mvs", v.use_ref_frame_mvs);
    o.field(at + ".disable_frame_end_update_cdf", v.disable_frame_end_update_cdf);
    o.field(at + ".allow_warped_motion", v.allow_warped_motion);
    o.field(at + ".reduced_tx_set", v.reduced_tx_set);
    o.field(at + ".reference_select", v.reference_select);
    o.field(at + ".skip_mode_present", v.skip_mode_present);
    o.field(at + ".delta_q_present", v.delta_q_present);
    o.field(at + ".delta_lf_present", v.delta_lf_present);
    o.field(at + ".delta_lf_multi", v.delta_lf_multi);
    o.field(at + ".segmentation_enabled", v.segmentation_enabled);
    o.field(at + ".segmentation_update_map", v.segmentation_update_map);
    o.field(at + ".segmentation_temporal_update", v.segmentation_temporal_update);
    o.field(at + ".segmentation_update_data", v.segmentation_update_data);
    o.field(at + ".UsesLr", v.UsesLr);
    o.field(at + ".usesChromaLr", v.usesChromaLr);
    o.field(at + ".apply_grain", v.apply_grain);
}

// The per-reference arrays OrderHints and expectedFrameId are written for eight entries on intra
// frames too. The reserved padding members of the structure are left out, since their content says
// nothing about the picture.
void put(Out& o, const std::string& at, const StdVideoDecodeAV1PictureInfo& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".frame_type", v.frame_type);
    put(o, at + ".current_frame_id", v.current_frame_id);
    put(o, at + ".OrderHint", v.OrderHint);
    put(o, at + ".primary_ref_frame", v.primary_ref_frame);
    put(o, at + ".refresh_frame_flags", v.refresh_frame_flags);
    put(o, at + ".interpolation_filter", v.interpolation_filter);
    put(o, at + ".TxMode", v.TxMode);
    put(o, at + ".delta_q_res", v.delta_q_res);
    put(o, at + ".delta_lf_res", v.delta_lf_res);
    put(o, at + ".SkipModeFrame", v.SkipModeFrame);
    put(o, at + ".coded_denom", v.coded_denom);
    put(o, at + ".OrderHints", v.OrderHints);
    put(o, at + ".expectedFrameId", v.expectedFrameId);
    // The optional parts hang on pointers, and each one that is null simply adds no lines. They
    // are followed without regard to the flags: a film grain structure passed with apply_grain=0
    // is still written, and a part that only one of two decoders supplies shows as extra lines in
    // its record.
    if (v.pTileInfo != nullptr) put(o, at + ".pTileInfo", *v.pTileInfo);
    if (v.pQuantization != nullptr) put(o, at + ".pQuantization", *v.pQuantization);
    if (v.pSegmentation != nullptr) put(o, at + ".pSegmentation", *v.pSegmentation);
    if (v.pLoopFilter != nullptr) put(o, at + ".pLoopFilter", *v.pLoopFilter);
    if (v.pCDEF != nullptr) put(o, at + ".pCDEF", *v.pCDEF);
    if (v.pLoopRestoration != nullptr) put(o, at + ".pLoopRestoration", *v.pLoopRestoration);
    if (v.pGlobalMotion != nullptr) put(o, at + ".pGlobalMotion", *v.pGlobalMotion);
    if (v.pFilmGrain != nullptr) put(o, at + ".pFilmGrain", *v.pFilmGrain);
}

void put(Out& o, const std::string& at, const StdVideoDecodeAV1ReferenceInfoFlags& v) {
    o.field(at + ".disable_frame_end_update_cdf", v.disable_frame_end_update_cdf);
    o.field(at + ".segmentation_enabled", v.segmentation_enabled);
}

// RefFrameSignBias is a mask with one bit per reference frame, while SavedOrderHints is an array
// with one entry for each. The lines written first, the flags and the frame type, weigh most when
// record_decode() sorts the references on this text.
void put(Out& o, const std::string& at, const StdVideoDecodeAV1ReferenceInfo& v) {
    put(o, at + ".flags", v.flags);
    put(o, at + ".frame_type", v.frame_type);
    put(o, at + ".RefFrameSignBias", v.RefFrameSignBias);
    put(o, at + ".OrderHint", v.OrderHint);
    put(o, at + ".SavedOrderHints", v.SavedOrderHints);
}

// Every line of the lines behind the prefix.
std::string prefixed(const std::string& prefix, const std::string& lines) {
    std::string text;
    // Walks line by line, keeping each newline in the copied piece: the prefix "a" and the text
    // ".x=1\n.y=2\n" give "a.x=1\na.y=2\n". An empty text gives an empty result. The text must end
    // in a newline, which field() and put_bytes() see to: otherwise find() returns npos, end + 1
    // wraps to zero and the loop starts again from the beginning.
    for (std::size_t begin = 0; begin < lines.size();) {
        const std::size_t end = lines.find('\n', begin);
        text += prefix + lines.substr(begin, end + 1 - begin);
        begin = end + 1;
    }
    return text;
}

// The record file and what was written to it, for the process.
struct Recorder {
    // Guards everything else in the structure. The record functions below lock it on entry and
    // hold it until they have written, so the lines of one call stay together and the numbers
    // match the order in the file. The methods here do not lock it themselves: std::mutex is not
    // recursive, so locking it again from inside would not work.
    std::mutex mutex;
    // Null both before the first look at the environment and when no record is to be written;
    // `opened` tells the two apart. Owned by the recorder, and closed by restart_record().
    std::FILE* file = nullptr;
    // Whether the environment has been looked at, not whether a file is open. It stays true after
    // a failed or unwanted opening.
    bool opened = false;
    // The number the next recorded decode session gets, counted from zero. The counters move only
    // when a line is really written for the item, so the numbers in a record have no gaps.
    std::uint32_t sessions = 0;
    std::uint32_t decodes = 0;
    std::uint32_t violations = 0;
    // Per parameter set ("h264.sps[0]"): the contents written so far.
    std::map<std::string, std::vector<std::string>> sets;

    // Appends the text; false when no record is wanted.
    bool wanted() {
        // Looks up the environment once and remembers the answer. `opened` is set before the
        // attempt, so an unset or empty variable, or a file that cannot be opened, turns recording
        // off quietly and is not tried again on each call; only restart_record() makes it look
        // anew. Must be called with the mutex held and before write().
        if (!opened) {
            opened = true;
            if (const char* path = std::getenv("TAVRINEL_SCRIPTED_VULKAN_RECORD"); path != nullptr && *path != '\0') {
                // Opened for appending, so an existing file keeps its content, and several runs or
                // several restarts with the same path write one after the other. Whoever wants a
                // fresh record has to remove the file first.
                file = std::fopen(path, "a");
            }
        }
        return file != nullptr;
    }
    void write(const std::string& text) {
        // Needs an open file, so a caller reaches this only after wanted() has returned true. The
        // flush after each piece hands the lines to the system at once, so what was recorded is in
        // the file even if the program under test later crashes, and a test can read the file
        // while it is still open here.
        std::fwrite(text.data(), 1, text.size(), file);
        std::fflush(file);
    }
    // A parameter set's lines under its name, unless the same content was written before.
    void parameter_set(const std::string& name, const Out& fields) {
        // An unknown name gets an empty list here, which makes the first content written under it
        // number one.
        auto& seen = sets[name];
        // The search covers all contents written under the name, not just the latest. A decoder
        // that sends content A, then B, then A again gets lines for A and for B, and nothing for
        // the return to A.
        if (std::find(seen.begin(), seen.end(), fields.text) != seen.end()) return;
        seen.push_back(fields.text);
        // The first content goes under the plain name and later ones under a numbered one. The new
        // text is already in the list at this point, so the size is its own number: the second
        // content of "h264.pps[0]" gives lines that begin with "h264.pps[0]#2.".
        write(prefixed(seen.size() == 1 ? name : name + "#" + std::to_string(seen.size()), fields.text));
    }
};

// A function-local static: made on first use, safely even if two threads arrive together, and then
// shared by the record functions for the life of the process. The counters, the open file and the
// parameter sets seen so far all live in it.
Recorder& recorder() {
    static Recorder r;
    return r;
}

const char* codec_name(std::uint32_t operation) {
    // The switch compares the whole value, so it expects exactly one operation bit. An encode
    // operation or a combination of bits falls through to "other".
    switch (operation) {
        case VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR: return "h264";
        case VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR: return "h265";
        case VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR: return "av1";
        default: return "other";
    }
}

// `size` bytes from `offset` of the source range (as far as it holds them), in hex, without the
// zero bytes that pad their end.
void put_bytes(Out& o, const std::string& at, const std::uint8_t* source, std::size_t source_size, std::size_t offset,
               std::size_t size) {
    // A null source or an offset past the end writes no line at all. An offset exactly at the end
    // passes and gives the line with an empty value, so the two cases can be told apart in the
    // record.
    if (source == nullptr || offset > source_size) return;
    // The test above guarantees that the subtraction cannot wrap below zero. Callers that want
    // everything up to the end simply pass the source size: with source_size 256, offset 32 and
    // size 256 this leaves 224 bytes.
    size = std::min(size, source_size - offset);
    // Trailing zero bytes are cut next, so decoders that pad the bitstream range to different
    // lengths still write the same value. The data cannot be told from the padding, so zeros that
    // belong to its end go too, and a range of zeros only gives an empty value.
    const std::uint8_t* bytes = source + offset;
    while (size > 0 && bytes[size - 1] == 0) --size;
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        // Two digits for each byte, high half first: 0x0f gives "0f" and 0xa3 gives "a3". The
        // fixed width keeps positions in the text in step with byte offsets, digit 2 * i for byte
        // i.
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    o.text += at + "=" + hex + "\n";
}

}  // namespace

// Writes one broken rule as a line of its own, numbered apart from the decodes. It goes into the
// same file under the same lock, so it stands in the order of events: a violation found before
// record_decode() is called for a picture appears ahead of that picture's lines.
void record_violation_line(const std::string& text) {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    if (!r.wanted()) return;
    // The number is taken and advanced only after wanted() has agreed, so the first violation
    // written is number 0 even if recording was off earlier.
    r.write("violation[" + std::to_string(r.violations++) + "]=" + text + "\n");
}

// Puts the recorder back to its first state, so that one process can make several records. The
// next record call reads the environment variable again and may open another file; with the same
// path it appends behind the old lines, and the numbers start at 0 once more.
void restart_record() {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    if (r.file != nullptr) std::fclose(r.file);
    r.file = nullptr;
    // Without this, wanted() would take the null file as its final answer and nothing more would
    // be recorded.
    r.opened = false;
    r.sessions = r.decodes = r.violations = 0;
    // Forgetting the sets makes the new record complete in itself: a parameter set already written
    // to the earlier one is written again in full, without a "#" number.
    r.sets.clear();
}

void record_decode_session(const VkVideoSessionCreateInfoKHR& info) {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    // Both this return and the one for encode sessions come before the session number is taken, so
    // the decode sessions are numbered 0, 1, 2 however many encode sessions are created between
    // them.
    if (!r.wanted() || info.pVideoProfile == nullptr) return;
    const VkVideoProfileInfoKHR& profile = *info.pVideoProfile;
    if (is_encode_operation(profile.videoCodecOperation)) return;
    Out o;
    const std::string at = "session[" + std::to_string(r.sessions++) + "]." + codec_name(profile.videoCodecOperation);
    // The chroma and depth members are Vulkan flag bits, not counts: an 8-bit 4:2:0 profile gives
    // chromaSubsampling=2, lumaBitDepth=1 and chromaBitDepth=1, and a 10-bit one gives 4 for the
    // two depths.
    put(o, at + ".chromaSubsampling", profile.chromaSubsampling);
    put(o, at + ".lumaBitDepth", profile.lumaBitDepth);
    put(o, at + ".chromaBitDepth", profile.chromaBitDepth);
    // The codec-specific part is looked up by structure type in the profile's own chain, not in
    // the chain of the session's create info. The three codecs are tried in turn, and one whose
    // structure is not chained adds nothing.
    if (const auto* h264 = find_in_chain<VkVideoDecodeH264ProfileInfoKHR>(
            profile.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR)) {
        put(o, at + ".stdProfileIdc", h264->stdProfileIdc);
        put(o, at + ".pictureLayout", h264->pictureLayout);
    }
    if (const auto* h265 = find_in_chain<VkVideoDecodeH265ProfileInfoKHR>(
            profile.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_PROFILE_INFO_KHR)) {
        put(o, at + ".stdProfileIdc", h265->stdProfileIdc);
    }
    if (const auto* av1 = find_in_chain<VkVideoDecodeAV1ProfileInfoKHR>(
            profile.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PROFILE_INFO_KHR)) {
        put(o, at + ".stdProfile", av1->stdProfile);
        put(o, at + ".filmGrainSupport", av1->filmGrainSupport);
    }
    // The session's limits as the decoder asked for them. The formats are VkFormat values written
    // as numbers. These lines depend on the decoder's own choices as well as on the stream, since
    // one may ask for more slots or a larger extent than another.
    put(o, at + ".pictureFormat", info.pictureFormat);
    put(o, at + ".referencePictureFormat", info.referencePictureFormat);
    put(o, at + ".maxCodedExtent.width", info.maxCodedExtent.width);
    put(o, at + ".maxCodedExtent.height", info.maxCodedExtent.height);
    put(o, at + ".maxDpbSlots", info.maxDpbSlots);
    put(o, at + ".maxActiveReferencePictures", info.maxActiveReferencePictures);
    r.write(o.text);
}

// Records the sets handed over when session parameters are created. Only the decode structures are
// looked for in the chain, so the create info of an encode session passes through without writing
// a line. The content is turned into text during the call, and the caller's structures need not
// outlive it.
void record_decode_parameters(const VkVideoSessionParametersCreateInfoKHR& info) {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    if (!r.wanted()) return;
    // Each set gets a text of its own, written with an empty path so that its lines begin with
    // ".". parameter_set() can then compare contents without regard to the name, and puts the name
    // in front only when it writes. With a count of zero the array pointer is not touched.
    const auto each = [&](const char* kind, std::uint32_t count, const auto* sets, auto id_of) {
        for (std::uint32_t i = 0; i < count; ++i) {
            Out o;
            put(o, "", sets[i]);
            r.parameter_set(std::string(kind) + "[" + std::to_string(id_of(sets[i])) + "]", o);
        }
    };
    // The add info is optional in Vulkan: session parameters may be created empty, and then there
    // is nothing to write for the codec. The same holds for the H.265 branch.
    if (const auto* h264 = find_in_chain<VkVideoDecodeH264SessionParametersCreateInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR);
        h264 != nullptr && h264->pParametersAddInfo != nullptr) {
        const auto& add = *h264->pParametersAddInfo;
        // SPS lines come before the PPS lines whatever the order in the stream, and within a kind
        // the sets follow the caller's array. Two decoders that list the same sets in another
        // order write the same blocks in a different sequence.
        each("h264.sps", add.stdSPSCount, add.pStdSPSs, [](const auto& s) { return s.seq_parameter_set_id; });
        each("h264.pps", add.stdPPSCount, add.pStdPPSs, [](const auto& s) { return s.pic_parameter_set_id; });
    }
    if (const auto* h265 = find_in_chain<VkVideoDecodeH265SessionParametersCreateInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR);
        h265 != nullptr && h265->pParametersAddInfo != nullptr) {
        const auto& add = *h265->pParametersAddInfo;
        each("h265.vps", add.stdVPSCount, add.pStdVPSs, [](const auto& s) { return s.vps_video_parameter_set_id; });
        each("h265.sps", add.stdSPSCount, add.pStdSPSs, [](const auto& s) { return s.sps_seq_parameter_set_id; });
        each("h265.pps", add.stdPPSCount, add.pStdPPSs, [](const auto& s) { return s.pps_pic_parameter_set_id; });
    }
    if (const auto* av1 = find_in_chain<VkVideoDecodeAV1SessionParametersCreateInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR);
        av1 != nullptr && av1->pStdSequenceHeader != nullptr) {
        // AV1 has a single sequence header and no id for it, so the count is 1 and the id a
        // constant 0. A later, different header is written as "av1.sequence[0]#2".
        each("av1.sequence", 1, av1->pStdSequenceHeader, [](const auto&) { return 0; });
    }
}

// Writes one decode as a block: the codec, the extents and buffer range, the codec's picture info
// with its bitstream, the setup slot and the references. `source` is the start of the bytes that
// the slice and tile offsets count from; when it is null the bitstream lines are left out and the
// rest is still written.
void record_decode(std::uint32_t operation, const VkVideoDecodeInfoKHR& info, const std::uint8_t* source,
                   std::size_t source_size) {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    if (!r.wanted()) return;
    Out o;
    const std::string at = "decode[" + std::to_string(r.decodes++) + "]";
    // Values written through put() are numbers, so the codec's name goes into the path and the
    // value is a constant 1: "decode[0].codec.h264=1".
    put(o, at + ".codec." + codec_name(operation), 1);
    put(o, at + ".codedOffset.x", info.dstPictureResource.codedOffset.x);
    put(o, at + ".codedOffset.y", info.dstPictureResource.codedOffset.y);
    put(o, at + ".codedExtent.width", info.dstPictureResource.codedExtent.width);
    put(o, at + ".codedExtent.height", info.dstPictureResource.codedExtent.height);
    // Where in its buffer a decoder places the bitstream, and how far it pads the range, is its
    // own choice. These two lines can differ between decoders even where the bitstream bytes below
    // agree.
    put(o, at + ".srcBufferOffset", info.srcBufferOffset);
    put(o, at + ".srcBufferRange", info.srcBufferRange);
    // The bitstream: from the first slice to the end of the range (AV1: each tile), without the
    // padding behind it.
    if (const auto* h264 = find_in_chain<VkVideoDecodeH264PictureInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PICTURE_INFO_KHR)) {
        put(o, at + ".sliceCount", h264->sliceCount);
        for (std::uint32_t i = 0; i < h264->sliceCount; ++i) {
            put(o, at + ".pSliceOffsets[" + std::to_string(i) + "]", h264->pSliceOffsets[i]);
        }
        // The bytes are written once, from the offset of slice 0 to the end of the source, so one
        // value covers all slices that follow it, and anything ahead of slice 0 is not in it. With
        // offsets 32 and 900 the value starts at byte 32 and holds both slices. Without slices
        // there is no offset to read, so the test must come first.
        if (h264->sliceCount > 0) {
            put_bytes(o, at + ".slices", source, source_size, h264->pSliceOffsets[0], source_size);
        }
        if (h264->pStdPictureInfo != nullptr) put(o, at + ".picture", *h264->pStdPictureInfo);
    }
    if (const auto* h265 = find_in_chain<VkVideoDecodeH265PictureInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_PICTURE_INFO_KHR)) {
        put(o, at + ".sliceSegmentCount", h265->sliceSegmentCount);
        for (std::uint32_t i = 0; i < h265->sliceSegmentCount; ++i) {
            put(o, at + ".pSliceSegmentOffsets[" + std::to_string(i) + "]", h265->pSliceSegmentOffsets[i]);
        }
        if (h265->sliceSegmentCount > 0) {
            // Same rule as for H.264: one value from the first slice segment's offset to the end
            // of the source, less the trailing zeros.
            put_bytes(o, at + ".slices", source, source_size, h265->pSliceSegmentOffsets[0], source_size);
        }
        if (h265->pStdPictureInfo != nullptr) put(o, at + ".picture", *h265->pStdPictureInfo);
    }
    if (const auto* av1 = find_in_chain<VkVideoDecodeAV1PictureInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PICTURE_INFO_KHR)) {
        // One entry per AV1 reference name, holding a DPB slot index or a negative number when the
        // name has no slot. Like the RefPicSet arrays of H.265, these lines follow the slots the
        // decoder picked and not just the stream.
        for (std::size_t i = 0; i < std::size(av1->referenceNameSlotIndices); ++i) {
            put(o, at + ".referenceNameSlotIndices[" + std::to_string(i) + "]", av1->referenceNameSlotIndices[i]);
        }
        put(o, at + ".frameHeaderOffset", av1->frameHeaderOffset);
        put(o, at + ".tileCount", av1->tileCount);
        for (std::uint32_t i = 0; i < av1->tileCount; ++i) {
            put(o, at + ".pTileOffsets[" + std::to_string(i) + "]", av1->pTileOffsets[i]);
            put(o, at + ".pTileSizes[" + std::to_string(i) + "]", av1->pTileSizes[i]);
            // Each tile is written on its own, cut to its size, so bytes before, between and
            // behind the tiles, such as headers, do not appear. A tile that runs past the source
            // is cut at its end, and one that starts beyond it gives no line, though its offset
            // and size are written above.
            put_bytes(o, at + ".tile[" + std::to_string(i) + "]", source, source_size, av1->pTileOffsets[i],
                      av1->pTileSizes[i]);
        }
        if (av1->pStdPictureInfo != nullptr) put(o, at + ".picture", *av1->pStdPictureInfo);
    }
    // The Std reference info of a slot, whichever codec's DPB slot info is chained.
    const auto slot_fields = [](const VkVideoReferenceSlotInfoKHR& slot) {
        // The fields go under a path of just ".std", without the decode number or the slot index.
        // The text is then the same for the same reference whatever slot holds it, which the sort
        // below needs; prefixed() adds the full path afterwards. A slot with no Std info chained
        // gives an empty text.
        Out fields;
        if (const auto* h264 = find_in_chain<VkVideoDecodeH264DpbSlotInfoKHR>(
                slot.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_DPB_SLOT_INFO_KHR);
            h264 != nullptr && h264->pStdReferenceInfo != nullptr) {
            put(fields, ".std", *h264->pStdReferenceInfo);
        }
        if (const auto* h265 = find_in_chain<VkVideoDecodeH265DpbSlotInfoKHR>(
                slot.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_DPB_SLOT_INFO_KHR);
            h265 != nullptr && h265->pStdReferenceInfo != nullptr) {
            put(fields, ".std", *h265->pStdReferenceInfo);
        }
        if (const auto* av1 = find_in_chain<VkVideoDecodeAV1DpbSlotInfoKHR>(
                slot.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_DPB_SLOT_INFO_KHR);
            av1 != nullptr && av1->pStdReferenceInfo != nullptr) {
            put(fields, ".std", *av1->pStdReferenceInfo);
        }
        return fields.text;
    };
    if (info.pSetupReferenceSlot != nullptr) {
        // The slot index is written separately from the Std fields, so a decoder that puts the
        // picture into another slot differs in this line alone within the setup block. A decode
        // without a setup slot has no setup lines.
        put(o, at + ".setup.slot", info.pSetupReferenceSlot->slotIndex);
        o.text += prefixed(at + ".setup", slot_fields(*info.pSetupReferenceSlot));
    }
    // Pairs of the Std text and the slot index, in that order, because pairs compare by their
    // first member first. The slot decides only between references whose Std fields are exactly
    // equal, which keeps the order definite.
    std::vector<std::pair<std::string, std::int32_t>> references;
    for (std::uint32_t i = 0; i < info.referenceSlotCount; ++i) {
        references.emplace_back(slot_fields(info.pReferenceSlots[i]), info.pReferenceSlots[i].slotIndex);
    }
    // The comparison is on text, not on numbers: ".std.FrameNum=10" sorts ahead of
    // ".std.FrameNum=9" because '1' comes before '9'. That is enough here, as the aim is one fixed
    // order for the same set of references and not an order by age.
    std::sort(references.begin(), references.end());
    put(o, at + ".referenceSlotCount", info.referenceSlotCount);
    for (std::size_t i = 0; i < references.size(); ++i) {
        // The index is the place after sorting, not the place in pReferenceSlots. If one decoder
        // lists FrameNum 9 in slot 3 and then 10 in slot 0, and another lists them the other way
        // round, both write FrameNum 10 as reference[0].
        const std::string ref = at + ".reference[" + std::to_string(i) + "]";
        put(o, ref + ".slot", references[i].second);
        o.text += prefixed(ref, references[i].first);
    }
    // The block is written in one go after it is complete, still under the lock, so a violation or
    // a decode from another thread cannot land in the middle of it.
    r.write(o.text);
}

}  // namespace tavrinel::fakes::vulkan
