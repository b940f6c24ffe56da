#pragma once
// Vulkan Video encode: the VK_KHR_video_encode_queue, VK_KHR_video_encode_h264,
// VK_KHR_video_encode_h265 and VK_KHR_video_encode_av1 extensions and the H.264, H.265 and AV1
// encode Std structures they carry. Debian 12's Vulkan headers (1.3.239) hold only provisional
// drafts of these, whose layouts differ from the final ones, so the final ones are declared here
// from the Khronos registry's definitions; a system header that has them wins, and every
// structure, value and name is pinned below to the binary-interface facts either way (bitfields
// by a unit test). The common AV1 Std structures come from the AV1 decode declarations.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vulkan/vulkan.h>

#include "platform/decl/vulkan_video_av1.hpp"

#if defined(VK_ENABLE_BETA_EXTENSIONS) && VK_HEADER_VERSION < 274
#error "the provisional video encode declarations of older Vulkan headers have other layouts"
#endif

#if !defined(VULKAN_VIDEO_CODEC_H264STD_ENCODE_H_)

inline constexpr uint32_t STD_VIDEO_H264_NO_REFERENCE_PICTURE = 255;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_API_VERSION_1_0_0 = 4194304;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_SPEC_VERSION = 4194304;
inline constexpr char VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_EXTENSION_NAME[] = "VK_STD_vulkan_video_codec_h264_encode";

struct StdVideoEncodeH264WeightTableFlags {
    uint32_t luma_weight_l0_flag;
    uint32_t chroma_weight_l0_flag;
    uint32_t luma_weight_l1_flag;
    uint32_t chroma_weight_l1_flag;
};

struct StdVideoEncodeH264WeightTable {
    StdVideoEncodeH264WeightTableFlags flags;
    uint8_t luma_log2_weight_denom;
    uint8_t chroma_log2_weight_denom;
    int8_t luma_weight_l0[32];
    int8_t luma_offset_l0[32];
    int8_t chroma_weight_l0[32][2];
    int8_t chroma_offset_l0[32][2];
    int8_t luma_weight_l1[32];
    int8_t luma_offset_l1[32];
    int8_t chroma_weight_l1[32][2];
    int8_t chroma_offset_l1[32][2];
};

struct StdVideoEncodeH264SliceHeaderFlags {
    uint32_t direct_spatial_mv_pred_flag : 1;
    uint32_t num_ref_idx_active_override_flag : 1;
    uint32_t reserved : 30;
};

struct StdVideoEncodeH264PictureInfoFlags {
    uint32_t IdrPicFlag : 1;
    uint32_t is_reference : 1;
    uint32_t no_output_of_prior_pics_flag : 1;
    uint32_t long_term_reference_flag : 1;
    uint32_t adaptive_ref_pic_marking_mode_flag : 1;
    uint32_t reserved : 27;
};

struct StdVideoEncodeH264ReferenceInfoFlags {
    uint32_t used_for_long_term_reference : 1;
    uint32_t reserved : 31;
};

struct StdVideoEncodeH264ReferenceListsInfoFlags {
    uint32_t ref_pic_list_modification_flag_l0 : 1;
    uint32_t ref_pic_list_modification_flag_l1 : 1;
    uint32_t reserved : 30;
};

struct StdVideoEncodeH264RefListModEntry {
    StdVideoH264ModificationOfPicNumsIdc modification_of_pic_nums_idc;
    uint16_t abs_diff_pic_num_minus1;
    uint16_t long_term_pic_num;
};

struct StdVideoEncodeH264RefPicMarkingEntry {
    StdVideoH264MemMgmtControlOp memory_management_control_operation;
    uint16_t difference_of_pic_nums_minus1;
    uint16_t long_term_pic_num;
    uint16_t long_term_frame_idx;
    uint16_t max_long_term_frame_idx_plus1;
};

struct StdVideoEncodeH264ReferenceListsInfo {
    StdVideoEncodeH264ReferenceListsInfoFlags flags;
    uint8_t num_ref_idx_l0_active_minus1;
    uint8_t num_ref_idx_l1_active_minus1;
    uint8_t RefPicList0[32];
    uint8_t RefPicList1[32];
    uint8_t refList0ModOpCount;
    uint8_t refList1ModOpCount;
    uint8_t refPicMarkingOpCount;
    uint8_t reserved1[7];
    const StdVideoEncodeH264RefListModEntry* pRefList0ModOperations;
    const StdVideoEncodeH264RefListModEntry* pRefList1ModOperations;
    const StdVideoEncodeH264RefPicMarkingEntry* pRefPicMarkingOperations;
};

struct StdVideoEncodeH264PictureInfo {
    StdVideoEncodeH264PictureInfoFlags flags;
    uint8_t seq_parameter_set_id;
    uint8_t pic_parameter_set_id;
    uint16_t idr_pic_id;
    StdVideoH264PictureType primary_pic_type;
    uint32_t frame_num;
    int32_t PicOrderCnt;
    uint8_t temporal_id;
    uint8_t reserved1[3];
    const StdVideoEncodeH264ReferenceListsInfo* pRefLists;
};

struct StdVideoEncodeH264ReferenceInfo {
    StdVideoEncodeH264ReferenceInfoFlags flags;
    StdVideoH264PictureType primary_pic_type;
    uint32_t FrameNum;
    int32_t PicOrderCnt;
    uint16_t long_term_pic_num;
    uint16_t long_term_frame_idx;
    uint8_t temporal_id;
};

struct StdVideoEncodeH264SliceHeader {
    StdVideoEncodeH264SliceHeaderFlags flags;
    uint32_t first_mb_in_slice;
    StdVideoH264SliceType slice_type;
    int8_t slice_alpha_c0_offset_div2;
    int8_t slice_beta_offset_div2;
    int8_t slice_qp_delta;
    uint8_t reserved1;
    StdVideoH264CabacInitIdc cabac_init_idc;
    StdVideoH264DisableDeblockingFilterIdc disable_deblocking_filter_idc;
    const StdVideoEncodeH264WeightTable* pWeightTable;
};

#endif  // !defined(VULKAN_VIDEO_CODEC_H264STD_ENCODE_H_)

#if !defined(VULKAN_VIDEO_CODEC_H265STD_ENCODE_H_)

inline constexpr uint32_t STD_VIDEO_H265_NO_REFERENCE_PICTURE = 255;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_API_VERSION_1_0_0 = 4194304;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_SPEC_VERSION = 4194304;
inline constexpr char VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_EXTENSION_NAME[] = "VK_STD_vulkan_video_codec_h265_encode";

struct StdVideoEncodeH265WeightTableFlags {
    uint16_t luma_weight_l0_flag;
    uint16_t chroma_weight_l0_flag;
    uint16_t luma_weight_l1_flag;
    uint16_t chroma_weight_l1_flag;
};

struct StdVideoEncodeH265WeightTable {
    StdVideoEncodeH265WeightTableFlags flags;
    uint8_t luma_log2_weight_denom;
    int8_t delta_chroma_log2_weight_denom;
    int8_t delta_luma_weight_l0[15];
    int8_t luma_offset_l0[15];
    int8_t delta_chroma_weight_l0[15][2];
    int8_t delta_chroma_offset_l0[15][2];
    int8_t delta_luma_weight_l1[15];
    int8_t luma_offset_l1[15];
    int8_t delta_chroma_weight_l1[15][2];
    int8_t delta_chroma_offset_l1[15][2];
};

struct StdVideoEncodeH265SliceSegmentHeaderFlags {
    uint32_t first_slice_segment_in_pic_flag : 1;
    uint32_t dependent_slice_segment_flag : 1;
    uint32_t slice_sao_luma_flag : 1;
    uint32_t slice_sao_chroma_flag : 1;
    uint32_t num_ref_idx_active_override_flag : 1;
    uint32_t mvd_l1_zero_flag : 1;
    uint32_t cabac_init_flag : 1;
    uint32_t cu_chroma_qp_offset_enabled_flag : 1;
    uint32_t deblocking_filter_override_flag : 1;
    uint32_t slice_deblocking_filter_disabled_flag : 1;
    uint32_t collocated_from_l0_flag : 1;
    uint32_t slice_loop_filter_across_slices_enabled_flag : 1;
    uint32_t reserved : 20;
};

struct StdVideoEncodeH265SliceSegmentHeader {
    StdVideoEncodeH265SliceSegmentHeaderFlags flags;
    StdVideoH265SliceType slice_type;
    uint32_t slice_segment_address;
    uint8_t collocated_ref_idx;
    uint8_t MaxNumMergeCand;
    int8_t slice_cb_qp_offset;
    int8_t slice_cr_qp_offset;
    int8_t slice_beta_offset_div2;
    int8_t slice_tc_offset_div2;
    int8_t slice_act_y_qp_offset;
    int8_t slice_act_cb_qp_offset;
    int8_t slice_act_cr_qp_offset;
    int8_t slice_qp_delta;
    uint16_t reserved1;
    const StdVideoEncodeH265WeightTable* pWeightTable;
};

struct StdVideoEncodeH265ReferenceListsInfoFlags {
    uint32_t ref_pic_list_modification_flag_l0 : 1;
    uint32_t ref_pic_list_modification_flag_l1 : 1;
    uint32_t reserved : 30;
};

struct StdVideoEncodeH265ReferenceListsInfo {
    StdVideoEncodeH265ReferenceListsInfoFlags flags;
    uint8_t num_ref_idx_l0_active_minus1;
    uint8_t num_ref_idx_l1_active_minus1;
    uint8_t RefPicList0[15];
    uint8_t RefPicList1[15];
    uint8_t list_entry_l0[15];
    uint8_t list_entry_l1[15];
};

struct StdVideoEncodeH265PictureInfoFlags {
    uint32_t is_reference : 1;
    uint32_t IrapPicFlag : 1;
    uint32_t used_for_long_term_reference : 1;
    uint32_t discardable_flag : 1;
    uint32_t cross_layer_bla_flag : 1;
    uint32_t pic_output_flag : 1;
    uint32_t no_output_of_prior_pics_flag : 1;
    uint32_t short_term_ref_pic_set_sps_flag : 1;
    uint32_t slice_temporal_mvp_enabled_flag : 1;
    uint32_t reserved : 23;
};

struct StdVideoEncodeH265LongTermRefPics {
    uint8_t num_long_term_sps;
    uint8_t num_long_term_pics;
    uint8_t lt_idx_sps[32];
    uint8_t poc_lsb_lt[16];
    uint16_t used_by_curr_pic_lt_flag;
    uint8_t delta_poc_msb_present_flag[48];
    uint8_t delta_poc_msb_cycle_lt[48];
};

struct StdVideoEncodeH265PictureInfo {
    StdVideoEncodeH265PictureInfoFlags flags;
    StdVideoH265PictureType pic_type;
    uint8_t sps_video_parameter_set_id;
    uint8_t pps_seq_parameter_set_id;
    uint8_t pps_pic_parameter_set_id;
    uint8_t short_term_ref_pic_set_idx;
    int32_t PicOrderCntVal;
    uint8_t TemporalId;
    uint8_t reserved1[7];
    const StdVideoEncodeH265ReferenceListsInfo* pRefLists;
    const StdVideoH265ShortTermRefPicSet* pShortTermRefPicSet;
    const StdVideoEncodeH265LongTermRefPics* pLongTermRefPics;
};

struct StdVideoEncodeH265ReferenceInfoFlags {
    uint32_t used_for_long_term_reference : 1;
    uint32_t unused_for_reference : 1;
    uint32_t reserved : 30;
};

struct StdVideoEncodeH265ReferenceInfo {
    StdVideoEncodeH265ReferenceInfoFlags flags;
    StdVideoH265PictureType pic_type;
    int32_t PicOrderCntVal;
    uint8_t TemporalId;
};

#endif  // !defined(VULKAN_VIDEO_CODEC_H265STD_ENCODE_H_)

#if !defined(VULKAN_VIDEO_CODEC_AV1STD_ENCODE_H_)

inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_API_VERSION_1_0_0 = 4194304;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_SPEC_VERSION = 4194304;
inline constexpr char VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_EXTENSION_NAME[] = "VK_STD_vulkan_video_codec_av1_encode";

struct StdVideoEncodeAV1DecoderModelInfo {
    uint8_t buffer_delay_length_minus_1;
    uint8_t buffer_removal_time_length_minus_1;
    uint8_t frame_presentation_time_length_minus_1;
    uint8_t reserved1;
    uint32_t num_units_in_decoding_tick;
};

struct StdVideoEncodeAV1ExtensionHeader {
    uint8_t temporal_id;
    uint8_t spatial_id;
};

struct StdVideoEncodeAV1OperatingPointInfoFlags {
    uint32_t decoder_model_present_for_this_op : 1;
    uint32_t low_delay_mode_flag : 1;
    uint32_t initial_display_delay_present_for_this_op : 1;
    uint32_t reserved : 29;
};

struct StdVideoEncodeAV1OperatingPointInfo {
    StdVideoEncodeAV1OperatingPointInfoFlags flags;
    uint16_t operating_point_idc;
    uint8_t seq_level_idx;
    uint8_t seq_tier;
    uint32_t decoder_buffer_delay;
    uint32_t encoder_buffer_delay;
    uint8_t initial_display_delay_minus_1;
};

struct StdVideoEncodeAV1PictureInfoFlags {
    uint32_t error_resilient_mode : 1;
    uint32_t disable_cdf_update : 1;
    uint32_t use_superres : 1;
    uint32_t render_and_frame_size_different : 1;
    uint32_t allow_screen_content_tools : 1;
    uint32_t is_filter_switchable : 1;
    uint32_t force_integer_mv : 1;
    uint32_t frame_size_override_flag : 1;
    uint32_t buffer_removal_time_present_flag : 1;
    uint32_t allow_intrabc : 1;
    uint32_t frame_refs_short_signaling : 1;
    uint32_t allow_high_precision_mv : 1;
    uint32_t is_motion_mode_switchable : 1;
    uint32_t use_ref_frame_mvs : 1;
    uint32_t disable_frame_end_update_cdf : 1;
    uint32_t allow_warped_motion : 1;
    uint32_t reduced_tx_set : 1;
    uint32_t skip_mode_present : 1;
    uint32_t delta_q_present : 1;
    uint32_t delta_lf_present : 1;
    uint32_t delta_lf_multi : 1;
    uint32_t segmentation_enabled : 1;
    uint32_t segmentation_update_map : 1;
    uint32_t segmentation_temporal_update : 1;
    uint32_t segmentation_update_data : 1;
    uint32_t UsesLr : 1;
    uint32_t usesChromaLr : 1;
    uint32_t show_frame : 1;
    uint32_t showable_frame : 1;
    uint32_t reserved : 3;
};

struct StdVideoEncodeAV1PictureInfo {
    StdVideoEncodeAV1PictureInfoFlags flags;
    StdVideoAV1FrameType frame_type;
    uint32_t frame_presentation_time;
    uint32_t current_frame_id;
    uint8_t order_hint;
    uint8_t primary_ref_frame;
    uint8_t refresh_frame_flags;
    uint8_t coded_denom;
    uint16_t render_width_minus_1;
    uint16_t render_height_minus_1;
    StdVideoAV1InterpolationFilter interpolation_filter;
    StdVideoAV1TxMode TxMode;
    uint8_t delta_q_res;
    uint8_t delta_lf_res;
    uint8_t ref_order_hint[8];
    int8_t ref_frame_idx[7];
    uint8_t reserved1[3];
    uint32_t delta_frame_id_minus_1[7];
    const StdVideoAV1TileInfo* pTileInfo;
    const StdVideoAV1Quantization* pQuantization;
    const StdVideoAV1Segmentation* pSegmentation;
    const StdVideoAV1LoopFilter* pLoopFilter;
    const StdVideoAV1CDEF* pCDEF;
    const StdVideoAV1LoopRestoration* pLoopRestoration;
    const StdVideoAV1GlobalMotion* pGlobalMotion;
    const StdVideoEncodeAV1ExtensionHeader* pExtensionHeader;
    const uint32_t* pBufferRemovalTimes;
};

struct StdVideoEncodeAV1ReferenceInfoFlags {
    uint32_t disable_frame_end_update_cdf : 1;
    uint32_t segmentation_enabled : 1;
    uint32_t reserved : 30;
};

struct StdVideoEncodeAV1ReferenceInfo {
    StdVideoEncodeAV1ReferenceInfoFlags flags;
    uint32_t RefFrameId;
    StdVideoAV1FrameType frame_type;
    uint8_t OrderHint;
    uint8_t reserved1[3];
    const StdVideoEncodeAV1ExtensionHeader* pExtensionHeader;
};

#endif  // !defined(VULKAN_VIDEO_CODEC_AV1STD_ENCODE_H_)

#if !defined(VK_KHR_video_encode_queue)

typedef VkFlags VkVideoEncodeCapabilityFlagsKHR;
typedef VkFlags VkVideoEncodeRateControlModeFlagsKHR;
typedef VkFlags VkVideoEncodeFeedbackFlagsKHR;
typedef VkFlags VkVideoEncodeFlagsKHR;
typedef VkFlags VkVideoEncodeRateControlFlagsKHR;
typedef VkFlags VkVideoEncodeH264CapabilityFlagsKHR;
typedef VkFlags VkVideoEncodeH264StdFlagsKHR;
typedef VkFlags VkVideoEncodeH265CapabilityFlagsKHR;
typedef VkFlags VkVideoEncodeH265CtbSizeFlagsKHR;
typedef VkFlags VkVideoEncodeH265TransformBlockSizeFlagsKHR;
typedef VkFlags VkVideoEncodeH265StdFlagsKHR;
typedef VkFlags VkVideoEncodeAV1CapabilityFlagsKHR;
typedef VkFlags VkVideoEncodeAV1SuperblockSizeFlagsKHR;
typedef VkFlags VkVideoEncodeAV1StdFlagsKHR;

enum VkVideoEncodeRateControlModeFlagBitsKHR {
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DEFAULT_KHR = 0,
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR = 1,
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR = 2,
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_VBR_BIT_KHR = 4,
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeAV1PredictionModeKHR {
    VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_INTRA_ONLY_KHR = 0,
    VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_SINGLE_REFERENCE_KHR = 1,
    VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_UNIDIRECTIONAL_COMPOUND_KHR = 2,
    VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_BIDIRECTIONAL_COMPOUND_KHR = 3,
    VK_VIDEO_ENCODE_A_V1_PREDICTION_MODE_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeAV1RateControlGroupKHR {
    VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_INTRA_KHR = 0,
    VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_PREDICTIVE_KHR = 1,
    VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_BIPREDICTIVE_KHR = 2,
    VK_VIDEO_ENCODE_A_V1_RATE_CONTROL_GROUP_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeCapabilityFlagBitsKHR {
    VK_VIDEO_ENCODE_CAPABILITY_PRECEDING_EXTERNALLY_ENCODED_BYTES_BIT_KHR = 1,
    VK_VIDEO_ENCODE_CAPABILITY_INSUFFICIENT_BITSTREAM_BUFFER_RANGE_DETECTION_BIT_KHR = 2,
    VK_VIDEO_ENCODE_CAPABILITY_QUANTIZATION_DELTA_MAP_BIT_KHR = 4,
    VK_VIDEO_ENCODE_CAPABILITY_EMPHASIS_MAP_BIT_KHR = 8,
    VK_VIDEO_ENCODE_CAPABILITY_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeFeedbackFlagBitsKHR {
    VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR = 1,
    VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BYTES_WRITTEN_BIT_KHR = 2,
    VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_HAS_OVERRIDES_BIT_KHR = 4,
    VK_VIDEO_ENCODE_FEEDBACK_AVERAGE_QUANTIZATION_BIT_KHR = 8,
    VK_VIDEO_ENCODE_FEEDBACK_MIN_QUANTIZATION_BIT_KHR = 16,
    VK_VIDEO_ENCODE_FEEDBACK_MAX_QUANTIZATION_BIT_KHR = 32,
    VK_VIDEO_ENCODE_FEEDBACK_INTRA_PIXELS_BIT_KHR = 64,
    VK_VIDEO_ENCODE_FEEDBACK_INTER_PIXELS_BIT_KHR = 128,
    VK_VIDEO_ENCODE_FEEDBACK_SKIPPED_PIXELS_BIT_KHR = 256,
    VK_VIDEO_ENCODE_FEEDBACK_PICTURE_PARTITION_COUNT_BIT_KHR = 512,
    VK_VIDEO_ENCODE_FEEDBACK_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeH264CapabilityFlagBitsKHR {
    VK_VIDEO_ENCODE_H264_CAPABILITY_HRD_COMPLIANCE_BIT_KHR = 1,
    VK_VIDEO_ENCODE_H264_CAPABILITY_PREDICTION_WEIGHT_TABLE_GENERATED_BIT_KHR = 2,
    VK_VIDEO_ENCODE_H264_CAPABILITY_ROW_UNALIGNED_SLICE_BIT_KHR = 4,
    VK_VIDEO_ENCODE_H264_CAPABILITY_DIFFERENT_SLICE_TYPE_BIT_KHR = 8,
    VK_VIDEO_ENCODE_H264_CAPABILITY_B_FRAME_IN_L0_LIST_BIT_KHR = 16,
    VK_VIDEO_ENCODE_H264_CAPABILITY_B_FRAME_IN_L1_LIST_BIT_KHR = 32,
    VK_VIDEO_ENCODE_H264_CAPABILITY_PER_PICTURE_TYPE_MIN_MAX_QP_BIT_KHR = 64,
    VK_VIDEO_ENCODE_H264_CAPABILITY_PER_SLICE_CONSTANT_QP_BIT_KHR = 128,
    VK_VIDEO_ENCODE_H264_CAPABILITY_GENERATE_PREFIX_NALU_BIT_KHR = 256,
    VK_VIDEO_ENCODE_H264_CAPABILITY_B_PICTURE_INTRA_REFRESH_BIT_KHR = 1024,
    VK_VIDEO_ENCODE_H264_CAPABILITY_MB_QP_DIFF_WRAPAROUND_BIT_KHR = 512,
    VK_VIDEO_ENCODE_H264_CAPABILITY_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeH264StdFlagBitsKHR {
    VK_VIDEO_ENCODE_H264_STD_SEPARATE_COLOR_PLANE_FLAG_SET_BIT_KHR = 1,
    VK_VIDEO_ENCODE_H264_STD_QPPRIME_Y_ZERO_TRANSFORM_BYPASS_FLAG_SET_BIT_KHR = 2,
    VK_VIDEO_ENCODE_H264_STD_SCALING_MATRIX_PRESENT_FLAG_SET_BIT_KHR = 4,
    VK_VIDEO_ENCODE_H264_STD_CHROMA_QP_INDEX_OFFSET_BIT_KHR = 8,
    VK_VIDEO_ENCODE_H264_STD_SECOND_CHROMA_QP_INDEX_OFFSET_BIT_KHR = 16,
    VK_VIDEO_ENCODE_H264_STD_PIC_INIT_QP_MINUS26_BIT_KHR = 32,
    VK_VIDEO_ENCODE_H264_STD_WEIGHTED_PRED_FLAG_SET_BIT_KHR = 64,
    VK_VIDEO_ENCODE_H264_STD_WEIGHTED_BIPRED_IDC_EXPLICIT_BIT_KHR = 128,
    VK_VIDEO_ENCODE_H264_STD_WEIGHTED_BIPRED_IDC_IMPLICIT_BIT_KHR = 256,
    VK_VIDEO_ENCODE_H264_STD_TRANSFORM_8X8_MODE_FLAG_SET_BIT_KHR = 512,
    VK_VIDEO_ENCODE_H264_STD_DIRECT_SPATIAL_MV_PRED_FLAG_UNSET_BIT_KHR = 1024,
    VK_VIDEO_ENCODE_H264_STD_ENTROPY_CODING_MODE_FLAG_UNSET_BIT_KHR = 2048,
    VK_VIDEO_ENCODE_H264_STD_ENTROPY_CODING_MODE_FLAG_SET_BIT_KHR = 4096,
    VK_VIDEO_ENCODE_H264_STD_DIRECT_8X8_INFERENCE_FLAG_UNSET_BIT_KHR = 8192,
    VK_VIDEO_ENCODE_H264_STD_CONSTRAINED_INTRA_PRED_FLAG_SET_BIT_KHR = 16384,
    VK_VIDEO_ENCODE_H264_STD_DEBLOCKING_FILTER_DISABLED_BIT_KHR = 32768,
    VK_VIDEO_ENCODE_H264_STD_DEBLOCKING_FILTER_ENABLED_BIT_KHR = 65536,
    VK_VIDEO_ENCODE_H264_STD_DEBLOCKING_FILTER_PARTIAL_BIT_KHR = 131072,
    VK_VIDEO_ENCODE_H264_STD_SLICE_QP_DELTA_BIT_KHR = 524288,
    VK_VIDEO_ENCODE_H264_STD_DIFFERENT_SLICE_QP_DELTA_BIT_KHR = 1048576,
    VK_VIDEO_ENCODE_H264_STD_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeH265CapabilityFlagBitsKHR {
    VK_VIDEO_ENCODE_H265_CAPABILITY_HRD_COMPLIANCE_BIT_KHR = 1,
    VK_VIDEO_ENCODE_H265_CAPABILITY_PREDICTION_WEIGHT_TABLE_GENERATED_BIT_KHR = 2,
    VK_VIDEO_ENCODE_H265_CAPABILITY_ROW_UNALIGNED_SLICE_SEGMENT_BIT_KHR = 4,
    VK_VIDEO_ENCODE_H265_CAPABILITY_DIFFERENT_SLICE_SEGMENT_TYPE_BIT_KHR = 8,
    VK_VIDEO_ENCODE_H265_CAPABILITY_B_FRAME_IN_L0_LIST_BIT_KHR = 16,
    VK_VIDEO_ENCODE_H265_CAPABILITY_B_FRAME_IN_L1_LIST_BIT_KHR = 32,
    VK_VIDEO_ENCODE_H265_CAPABILITY_PER_PICTURE_TYPE_MIN_MAX_QP_BIT_KHR = 64,
    VK_VIDEO_ENCODE_H265_CAPABILITY_PER_SLICE_SEGMENT_CONSTANT_QP_BIT_KHR = 128,
    VK_VIDEO_ENCODE_H265_CAPABILITY_MULTIPLE_TILES_PER_SLICE_SEGMENT_BIT_KHR = 256,
    VK_VIDEO_ENCODE_H265_CAPABILITY_MULTIPLE_SLICE_SEGMENTS_PER_TILE_BIT_KHR = 512,
    VK_VIDEO_ENCODE_H265_CAPABILITY_B_PICTURE_INTRA_REFRESH_BIT_KHR = 2048,
    VK_VIDEO_ENCODE_H265_CAPABILITY_CU_QP_DIFF_WRAPAROUND_BIT_KHR = 1024,
    VK_VIDEO_ENCODE_H265_CAPABILITY_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeH265StdFlagBitsKHR {
    VK_VIDEO_ENCODE_H265_STD_SEPARATE_COLOR_PLANE_FLAG_SET_BIT_KHR = 1,
    VK_VIDEO_ENCODE_H265_STD_SAMPLE_ADAPTIVE_OFFSET_ENABLED_FLAG_SET_BIT_KHR = 2,
    VK_VIDEO_ENCODE_H265_STD_SCALING_LIST_DATA_PRESENT_FLAG_SET_BIT_KHR = 4,
    VK_VIDEO_ENCODE_H265_STD_PCM_ENABLED_FLAG_SET_BIT_KHR = 8,
    VK_VIDEO_ENCODE_H265_STD_SPS_TEMPORAL_MVP_ENABLED_FLAG_SET_BIT_KHR = 16,
    VK_VIDEO_ENCODE_H265_STD_INIT_QP_MINUS26_BIT_KHR = 32,
    VK_VIDEO_ENCODE_H265_STD_WEIGHTED_PRED_FLAG_SET_BIT_KHR = 64,
    VK_VIDEO_ENCODE_H265_STD_WEIGHTED_BIPRED_FLAG_SET_BIT_KHR = 128,
    VK_VIDEO_ENCODE_H265_STD_LOG2_PARALLEL_MERGE_LEVEL_MINUS2_BIT_KHR = 256,
    VK_VIDEO_ENCODE_H265_STD_SIGN_DATA_HIDING_ENABLED_FLAG_SET_BIT_KHR = 512,
    VK_VIDEO_ENCODE_H265_STD_TRANSFORM_SKIP_ENABLED_FLAG_SET_BIT_KHR = 1024,
    VK_VIDEO_ENCODE_H265_STD_TRANSFORM_SKIP_ENABLED_FLAG_UNSET_BIT_KHR = 2048,
    VK_VIDEO_ENCODE_H265_STD_PPS_SLICE_CHROMA_QP_OFFSETS_PRESENT_FLAG_SET_BIT_KHR = 4096,
    VK_VIDEO_ENCODE_H265_STD_TRANSQUANT_BYPASS_ENABLED_FLAG_SET_BIT_KHR = 8192,
    VK_VIDEO_ENCODE_H265_STD_CONSTRAINED_INTRA_PRED_FLAG_SET_BIT_KHR = 16384,
    VK_VIDEO_ENCODE_H265_STD_ENTROPY_CODING_SYNC_ENABLED_FLAG_SET_BIT_KHR = 32768,
    VK_VIDEO_ENCODE_H265_STD_DEBLOCKING_FILTER_OVERRIDE_ENABLED_FLAG_SET_BIT_KHR = 65536,
    VK_VIDEO_ENCODE_H265_STD_DEPENDENT_SLICE_SEGMENTS_ENABLED_FLAG_SET_BIT_KHR = 131072,
    VK_VIDEO_ENCODE_H265_STD_DEPENDENT_SLICE_SEGMENT_FLAG_SET_BIT_KHR = 262144,
    VK_VIDEO_ENCODE_H265_STD_SLICE_QP_DELTA_BIT_KHR = 524288,
    VK_VIDEO_ENCODE_H265_STD_DIFFERENT_SLICE_QP_DELTA_BIT_KHR = 1048576,
    VK_VIDEO_ENCODE_H265_STD_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeH265CtbSizeFlagBitsKHR {
    VK_VIDEO_ENCODE_H265_CTB_SIZE_16_BIT_KHR = 1,
    VK_VIDEO_ENCODE_H265_CTB_SIZE_32_BIT_KHR = 2,
    VK_VIDEO_ENCODE_H265_CTB_SIZE_64_BIT_KHR = 4,
    VK_VIDEO_ENCODE_H265_CTB_SIZE_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeH265TransformBlockSizeFlagBitsKHR {
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_4_BIT_KHR = 1,
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_8_BIT_KHR = 2,
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_16_BIT_KHR = 4,
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_32_BIT_KHR = 8,
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeAV1CapabilityFlagBitsKHR {
    VK_VIDEO_ENCODE_AV1_CAPABILITY_PER_RATE_CONTROL_GROUP_MIN_MAX_Q_INDEX_BIT_KHR = 1,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_GENERATE_OBU_EXTENSION_HEADER_BIT_KHR = 2,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_PRIMARY_REFERENCE_CDF_ONLY_BIT_KHR = 4,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_FRAME_SIZE_OVERRIDE_BIT_KHR = 8,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_MOTION_VECTOR_SCALING_BIT_KHR = 16,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_COMPOUND_PREDICTION_INTRA_REFRESH_BIT_KHR = 32,
    VK_VIDEO_ENCODE_A_V1_CAPABILITY_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeAV1StdFlagBitsKHR {
    VK_VIDEO_ENCODE_AV1_STD_UNIFORM_TILE_SPACING_FLAG_SET_BIT_KHR = 1,
    VK_VIDEO_ENCODE_AV1_STD_SKIP_MODE_PRESENT_UNSET_BIT_KHR = 2,
    VK_VIDEO_ENCODE_AV1_STD_PRIMARY_REF_FRAME_BIT_KHR = 4,
    VK_VIDEO_ENCODE_AV1_STD_DELTA_Q_BIT_KHR = 8,
    VK_VIDEO_ENCODE_A_V1_STD_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeAV1SuperblockSizeFlagBitsKHR {
    VK_VIDEO_ENCODE_AV1_SUPERBLOCK_SIZE_64_BIT_KHR = 1,
    VK_VIDEO_ENCODE_AV1_SUPERBLOCK_SIZE_128_BIT_KHR = 2,
    VK_VIDEO_ENCODE_A_V1_SUPERBLOCK_SIZE_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

inline constexpr VkQueryType VK_QUERY_TYPE_VIDEO_ENCODE_FEEDBACK_KHR =
    static_cast<VkQueryType>(1000299000);
inline constexpr VkVideoCodecOperationFlagBitsKHR VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR =
    static_cast<VkVideoCodecOperationFlagBitsKHR>(65536);
inline constexpr VkVideoCodecOperationFlagBitsKHR VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR =
    static_cast<VkVideoCodecOperationFlagBitsKHR>(131072);
inline constexpr VkVideoCodecOperationFlagBitsKHR VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR =
    static_cast<VkVideoCodecOperationFlagBitsKHR>(262144);
inline constexpr VkResult VK_ERROR_INVALID_VIDEO_STD_PARAMETERS_KHR =
    static_cast<VkResult>(-1000299000);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_DST_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(8192);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(16384);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(32768);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(33554432);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_EMPHASIS_MAP_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(67108864);
inline constexpr VkQueueFlagBits VK_QUEUE_VIDEO_ENCODE_BIT_KHR =
    static_cast<VkQueueFlagBits>(64);
inline constexpr VkBufferUsageFlagBits VK_BUFFER_USAGE_VIDEO_ENCODE_DST_BIT_KHR =
    static_cast<VkBufferUsageFlagBits>(32768);
inline constexpr VkBufferUsageFlagBits VK_BUFFER_USAGE_VIDEO_ENCODE_SRC_BIT_KHR =
    static_cast<VkBufferUsageFlagBits>(65536);
inline constexpr VkVideoSessionCreateFlagBitsKHR VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_PARAMETER_OPTIMIZATIONS_BIT_KHR =
    static_cast<VkVideoSessionCreateFlagBitsKHR>(2);
inline constexpr VkVideoSessionCreateFlagBitsKHR VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR =
    static_cast<VkVideoSessionCreateFlagBitsKHR>(8);
inline constexpr VkVideoSessionCreateFlagBitsKHR VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_EMPHASIS_MAP_BIT_KHR =
    static_cast<VkVideoSessionCreateFlagBitsKHR>(16);
inline constexpr VkVideoCodingControlFlagBitsKHR VK_VIDEO_CODING_CONTROL_ENCODE_RATE_CONTROL_BIT_KHR =
    static_cast<VkVideoCodingControlFlagBitsKHR>(2);
inline constexpr VkVideoCodingControlFlagBitsKHR VK_VIDEO_CODING_CONTROL_ENCODE_QUALITY_LEVEL_BIT_KHR =
    static_cast<VkVideoCodingControlFlagBitsKHR>(4);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_CAPABILITIES_KHR =
    static_cast<VkStructureType>(1000299003);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_INFO_KHR =
    static_cast<VkStructureType>(1000299000);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_INFO_KHR =
    static_cast<VkStructureType>(1000299001);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_LAYER_INFO_KHR =
    static_cast<VkStructureType>(1000299002);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_GET_INFO_KHR =
    static_cast<VkStructureType>(1000299009);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_FEEDBACK_INFO_KHR =
    static_cast<VkStructureType>(1000299010);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_QUERY_POOL_VIDEO_ENCODE_FEEDBACK_CREATE_INFO_KHR =
    static_cast<VkStructureType>(1000299005);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PROFILE_INFO_KHR =
    static_cast<VkStructureType>(1000038007);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_CAPABILITIES_KHR =
    static_cast<VkStructureType>(1000038000);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_ADD_INFO_KHR =
    static_cast<VkStructureType>(1000038002);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR =
    static_cast<VkStructureType>(1000038001);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_GET_INFO_KHR =
    static_cast<VkStructureType>(1000038012);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_FEEDBACK_INFO_KHR =
    static_cast<VkStructureType>(1000038013);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PICTURE_INFO_KHR =
    static_cast<VkStructureType>(1000038003);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_NALU_SLICE_INFO_KHR =
    static_cast<VkStructureType>(1000038005);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_DPB_SLOT_INFO_KHR =
    static_cast<VkStructureType>(1000038004);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PROFILE_INFO_KHR =
    static_cast<VkStructureType>(1000039007);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_CAPABILITIES_KHR =
    static_cast<VkStructureType>(1000039000);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_ADD_INFO_KHR =
    static_cast<VkStructureType>(1000039002);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR =
    static_cast<VkStructureType>(1000039001);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_GET_INFO_KHR =
    static_cast<VkStructureType>(1000039013);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_FEEDBACK_INFO_KHR =
    static_cast<VkStructureType>(1000039014);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PICTURE_INFO_KHR =
    static_cast<VkStructureType>(1000039003);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_NALU_SLICE_SEGMENT_INFO_KHR =
    static_cast<VkStructureType>(1000039005);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_DPB_SLOT_INFO_KHR =
    static_cast<VkStructureType>(1000039004);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PROFILE_INFO_KHR =
    static_cast<VkStructureType>(1000513005);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_CAPABILITIES_KHR =
    static_cast<VkStructureType>(1000513000);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR =
    static_cast<VkStructureType>(1000513001);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PICTURE_INFO_KHR =
    static_cast<VkStructureType>(1000513002);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_DPB_SLOT_INFO_KHR =
    static_cast<VkStructureType>(1000513003);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_ENCODE_AV1_FEATURES_KHR =
    static_cast<VkStructureType>(1000513004);
inline constexpr VkImageLayout VK_IMAGE_LAYOUT_VIDEO_ENCODE_DST_KHR = static_cast<VkImageLayout>(1000299000);
inline constexpr VkImageLayout VK_IMAGE_LAYOUT_VIDEO_ENCODE_SRC_KHR = static_cast<VkImageLayout>(1000299001);
inline constexpr VkImageLayout VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR = static_cast<VkImageLayout>(1000299002);
inline constexpr VkFlags64 VK_PIPELINE_STAGE_2_VIDEO_ENCODE_BIT_KHR = 134217728ULL;
inline constexpr VkFlags64 VK_ACCESS_2_VIDEO_ENCODE_READ_BIT_KHR = 137438953472ULL;
inline constexpr VkFlags64 VK_ACCESS_2_VIDEO_ENCODE_WRITE_BIT_KHR = 274877906944ULL;
inline constexpr uint32_t VK_KHR_VIDEO_ENCODE_QUEUE_SPEC_VERSION = 12;
inline constexpr uint32_t VK_KHR_VIDEO_ENCODE_H264_SPEC_VERSION = 14;
inline constexpr uint32_t VK_KHR_VIDEO_ENCODE_H265_SPEC_VERSION = 14;
inline constexpr uint32_t VK_KHR_VIDEO_ENCODE_AV1_SPEC_VERSION = 1;
inline constexpr char VK_KHR_VIDEO_ENCODE_QUEUE_EXTENSION_NAME[] = "VK_KHR_video_encode_queue";
inline constexpr char VK_KHR_VIDEO_ENCODE_H264_EXTENSION_NAME[] = "VK_KHR_video_encode_h264";
inline constexpr char VK_KHR_VIDEO_ENCODE_H265_EXTENSION_NAME[] = "VK_KHR_video_encode_h265";
inline constexpr char VK_KHR_VIDEO_ENCODE_AV1_EXTENSION_NAME[] = "VK_KHR_video_encode_av1";

struct VkVideoEncodeCapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    VkVideoEncodeCapabilityFlagsKHR flags;
    VkVideoEncodeRateControlModeFlagsKHR rateControlModes;
    uint32_t maxRateControlLayers;
    uint64_t maxBitrate;
    uint32_t maxQualityLevels;
    VkExtent2D encodeInputPictureGranularity;
    VkVideoEncodeFeedbackFlagsKHR supportedEncodeFeedbackFlags;
};

struct VkVideoEncodeInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoEncodeFlagsKHR flags;
    VkBuffer dstBuffer;
    VkDeviceSize dstBufferOffset;
    VkDeviceSize dstBufferRange;
    VkVideoPictureResourceInfoKHR srcPictureResource;
    const VkVideoReferenceSlotInfoKHR* pSetupReferenceSlot;
    uint32_t referenceSlotCount;
    const VkVideoReferenceSlotInfoKHR* pReferenceSlots;
    uint32_t precedingExternallyEncodedBytes;
};

struct VkVideoEncodeRateControlLayerInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint64_t averageBitrate;
    uint64_t maxBitrate;
    uint32_t frameRateNumerator;
    uint32_t frameRateDenominator;
};

struct VkVideoEncodeRateControlInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoEncodeRateControlFlagsKHR flags;
    VkVideoEncodeRateControlModeFlagBitsKHR rateControlMode;
    uint32_t layerCount;
    const VkVideoEncodeRateControlLayerInfoKHR* pLayers;
    uint32_t virtualBufferSizeInMs;
    uint32_t initialVirtualBufferSizeInMs;
};

struct VkVideoEncodeSessionParametersGetInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoSessionParametersKHR videoSessionParameters;
};

struct VkVideoEncodeSessionParametersFeedbackInfoKHR {
    VkStructureType sType;
    void* pNext;
    VkBool32 hasOverrides;
};

struct VkQueryPoolVideoEncodeFeedbackCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoEncodeFeedbackFlagsKHR encodeFeedbackFlags;
};

struct VkVideoEncodeH264ProfileInfoKHR {
    VkStructureType sType;
    const void* pNext;
    StdVideoH264ProfileIdc stdProfileIdc;
};

struct VkVideoEncodeH264CapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    VkVideoEncodeH264CapabilityFlagsKHR flags;
    StdVideoH264LevelIdc maxLevelIdc;
    uint32_t maxSliceCount;
    uint32_t maxPPictureL0ReferenceCount;
    uint32_t maxBPictureL0ReferenceCount;
    uint32_t maxL1ReferenceCount;
    uint32_t maxTemporalLayerCount;
    VkBool32 expectDyadicTemporalLayerPattern;
    int32_t minQp;
    int32_t maxQp;
    VkBool32 prefersGopRemainingFrames;
    VkBool32 requiresGopRemainingFrames;
    VkVideoEncodeH264StdFlagsKHR stdSyntaxFlags;
};

struct VkVideoEncodeH264SessionParametersAddInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t stdSPSCount;
    const StdVideoH264SequenceParameterSet* pStdSPSs;
    uint32_t stdPPSCount;
    const StdVideoH264PictureParameterSet* pStdPPSs;
};

struct VkVideoEncodeH264SessionParametersCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t maxStdSPSCount;
    uint32_t maxStdPPSCount;
    const VkVideoEncodeH264SessionParametersAddInfoKHR* pParametersAddInfo;
};

struct VkVideoEncodeH264SessionParametersGetInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkBool32 writeStdSPS;
    VkBool32 writeStdPPS;
    uint32_t stdSPSId;
    uint32_t stdPPSId;
};

struct VkVideoEncodeH264SessionParametersFeedbackInfoKHR {
    VkStructureType sType;
    void* pNext;
    VkBool32 hasStdSPSOverrides;
    VkBool32 hasStdPPSOverrides;
};

struct VkVideoEncodeH264NaluSliceInfoKHR {
    VkStructureType sType;
    const void* pNext;
    int32_t constantQp;
    const StdVideoEncodeH264SliceHeader* pStdSliceHeader;
};

struct VkVideoEncodeH264PictureInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t naluSliceEntryCount;
    const VkVideoEncodeH264NaluSliceInfoKHR* pNaluSliceEntries;
    const StdVideoEncodeH264PictureInfo* pStdPictureInfo;
    VkBool32 generatePrefixNalu;
};

struct VkVideoEncodeH264DpbSlotInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoEncodeH264ReferenceInfo* pStdReferenceInfo;
};

struct VkVideoEncodeH265ProfileInfoKHR {
    VkStructureType sType;
    const void* pNext;
    StdVideoH265ProfileIdc stdProfileIdc;
};

struct VkVideoEncodeH265CapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    VkVideoEncodeH265CapabilityFlagsKHR flags;
    StdVideoH265LevelIdc maxLevelIdc;
    uint32_t maxSliceSegmentCount;
    VkExtent2D maxTiles;
    VkVideoEncodeH265CtbSizeFlagsKHR ctbSizes;
    VkVideoEncodeH265TransformBlockSizeFlagsKHR transformBlockSizes;
    uint32_t maxPPictureL0ReferenceCount;
    uint32_t maxBPictureL0ReferenceCount;
    uint32_t maxL1ReferenceCount;
    uint32_t maxSubLayerCount;
    VkBool32 expectDyadicTemporalSubLayerPattern;
    int32_t minQp;
    int32_t maxQp;
    VkBool32 prefersGopRemainingFrames;
    VkBool32 requiresGopRemainingFrames;
    VkVideoEncodeH265StdFlagsKHR stdSyntaxFlags;
};

struct VkVideoEncodeH265SessionParametersAddInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t stdVPSCount;
    const StdVideoH265VideoParameterSet* pStdVPSs;
    uint32_t stdSPSCount;
    const StdVideoH265SequenceParameterSet* pStdSPSs;
    uint32_t stdPPSCount;
    const StdVideoH265PictureParameterSet* pStdPPSs;
};

struct VkVideoEncodeH265SessionParametersCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t maxStdVPSCount;
    uint32_t maxStdSPSCount;
    uint32_t maxStdPPSCount;
    const VkVideoEncodeH265SessionParametersAddInfoKHR* pParametersAddInfo;
};

struct VkVideoEncodeH265SessionParametersGetInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkBool32 writeStdVPS;
    VkBool32 writeStdSPS;
    VkBool32 writeStdPPS;
    uint32_t stdVPSId;
    uint32_t stdSPSId;
    uint32_t stdPPSId;
};

struct VkVideoEncodeH265SessionParametersFeedbackInfoKHR {
    VkStructureType sType;
    void* pNext;
    VkBool32 hasStdVPSOverrides;
    VkBool32 hasStdSPSOverrides;
    VkBool32 hasStdPPSOverrides;
};

struct VkVideoEncodeH265NaluSliceSegmentInfoKHR {
    VkStructureType sType;
    const void* pNext;
    int32_t constantQp;
    const StdVideoEncodeH265SliceSegmentHeader* pStdSliceSegmentHeader;
};

struct VkVideoEncodeH265PictureInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t naluSliceSegmentEntryCount;
    const VkVideoEncodeH265NaluSliceSegmentInfoKHR* pNaluSliceSegmentEntries;
    const StdVideoEncodeH265PictureInfo* pStdPictureInfo;
};

struct VkVideoEncodeH265DpbSlotInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoEncodeH265ReferenceInfo* pStdReferenceInfo;
};

struct VkVideoEncodeAV1ProfileInfoKHR {
    VkStructureType sType;
    const void* pNext;
    StdVideoAV1Profile stdProfile;
};

struct VkVideoEncodeAV1CapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    VkVideoEncodeAV1CapabilityFlagsKHR flags;
    StdVideoAV1Level maxLevel;
    VkExtent2D codedPictureAlignment;
    VkExtent2D maxTiles;
    VkExtent2D minTileSize;
    VkExtent2D maxTileSize;
    VkVideoEncodeAV1SuperblockSizeFlagsKHR superblockSizes;
    uint32_t maxSingleReferenceCount;
    uint32_t singleReferenceNameMask;
    uint32_t maxUnidirectionalCompoundReferenceCount;
    uint32_t maxUnidirectionalCompoundGroup1ReferenceCount;
    uint32_t unidirectionalCompoundReferenceNameMask;
    uint32_t maxBidirectionalCompoundReferenceCount;
    uint32_t maxBidirectionalCompoundGroup1ReferenceCount;
    uint32_t maxBidirectionalCompoundGroup2ReferenceCount;
    uint32_t bidirectionalCompoundReferenceNameMask;
    uint32_t maxTemporalLayerCount;
    uint32_t maxSpatialLayerCount;
    uint32_t maxOperatingPoints;
    uint32_t minQIndex;
    uint32_t maxQIndex;
    VkBool32 prefersGopRemainingFrames;
    VkBool32 requiresGopRemainingFrames;
    VkVideoEncodeAV1StdFlagsKHR stdSyntaxFlags;
};

struct VkVideoEncodeAV1SessionParametersCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoAV1SequenceHeader* pStdSequenceHeader;
    const StdVideoEncodeAV1DecoderModelInfo* pStdDecoderModelInfo;
    uint32_t stdOperatingPointCount;
    const StdVideoEncodeAV1OperatingPointInfo* pStdOperatingPoints;
};

struct VkVideoEncodeAV1PictureInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoEncodeAV1PredictionModeKHR predictionMode;
    VkVideoEncodeAV1RateControlGroupKHR rateControlGroup;
    uint32_t constantQIndex;
    const StdVideoEncodeAV1PictureInfo* pStdPictureInfo;
    int32_t referenceNameSlotIndices[7];
    VkBool32 primaryReferenceCdfOnly;
    VkBool32 generateObuExtensionHeader;
};

struct VkVideoEncodeAV1DpbSlotInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoEncodeAV1ReferenceInfo* pStdReferenceInfo;
};

struct VkPhysicalDeviceVideoEncodeAV1FeaturesKHR {
    VkStructureType sType;
    void* pNext;
    VkBool32 videoEncodeAV1;
};

typedef void(VKAPI_PTR* PFN_vkCmdEncodeVideoKHR)(VkCommandBuffer commandBuffer,
    const VkVideoEncodeInfoKHR* pEncodeInfo);
typedef VkResult(VKAPI_PTR* PFN_vkGetEncodedVideoSessionParametersKHR)(VkDevice device,
    const VkVideoEncodeSessionParametersGetInfoKHR* pVideoSessionParametersInfo,
    VkVideoEncodeSessionParametersFeedbackInfoKHR* pFeedbackInfo, size_t* pDataSize, void* pData);

#endif  // !defined(VK_KHR_video_encode_queue)

// The layout of the Khronos headers, Windows x64 and Linux x86_64 alike.
static_assert(sizeof(StdVideoEncodeAV1DecoderModelInfo) == 8);
static_assert(alignof(StdVideoEncodeAV1DecoderModelInfo) == 4);
static_assert(offsetof(StdVideoEncodeAV1DecoderModelInfo, buffer_delay_length_minus_1) == 0);
static_assert(offsetof(StdVideoEncodeAV1DecoderModelInfo, buffer_removal_time_length_minus_1) == 1);
static_assert(offsetof(StdVideoEncodeAV1DecoderModelInfo, frame_presentation_time_length_minus_1) == 2);
static_assert(offsetof(StdVideoEncodeAV1DecoderModelInfo, reserved1) == 3);
static_assert(offsetof(StdVideoEncodeAV1DecoderModelInfo, num_units_in_decoding_tick) == 4);
static_assert(sizeof(StdVideoEncodeAV1ExtensionHeader) == 2);
static_assert(alignof(StdVideoEncodeAV1ExtensionHeader) == 1);
static_assert(offsetof(StdVideoEncodeAV1ExtensionHeader, temporal_id) == 0);
static_assert(offsetof(StdVideoEncodeAV1ExtensionHeader, spatial_id) == 1);
static_assert(sizeof(StdVideoEncodeAV1OperatingPointInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeAV1OperatingPointInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeAV1OperatingPointInfo) == 20);
static_assert(alignof(StdVideoEncodeAV1OperatingPointInfo) == 4);
static_assert(offsetof(StdVideoEncodeAV1OperatingPointInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeAV1OperatingPointInfo, operating_point_idc) == 4);
static_assert(offsetof(StdVideoEncodeAV1OperatingPointInfo, seq_level_idx) == 6);
static_assert(offsetof(StdVideoEncodeAV1OperatingPointInfo, seq_tier) == 7);
static_assert(offsetof(StdVideoEncodeAV1OperatingPointInfo, decoder_buffer_delay) == 8);
static_assert(offsetof(StdVideoEncodeAV1OperatingPointInfo, encoder_buffer_delay) == 12);
static_assert(offsetof(StdVideoEncodeAV1OperatingPointInfo, initial_display_delay_minus_1) == 16);
static_assert(sizeof(StdVideoEncodeAV1PictureInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeAV1PictureInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeAV1PictureInfo) == 152);
static_assert(alignof(StdVideoEncodeAV1PictureInfo) == 8);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, frame_type) == 4);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, frame_presentation_time) == 8);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, current_frame_id) == 12);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, order_hint) == 16);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, primary_ref_frame) == 17);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, refresh_frame_flags) == 18);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, coded_denom) == 19);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, render_width_minus_1) == 20);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, render_height_minus_1) == 22);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, interpolation_filter) == 24);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, TxMode) == 28);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, delta_q_res) == 32);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, delta_lf_res) == 33);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, ref_order_hint) == 34);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, ref_frame_idx) == 42);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, reserved1) == 49);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, delta_frame_id_minus_1) == 52);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pTileInfo) == 80);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pQuantization) == 88);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pSegmentation) == 96);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pLoopFilter) == 104);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pCDEF) == 112);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pLoopRestoration) == 120);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pGlobalMotion) == 128);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pExtensionHeader) == 136);
static_assert(offsetof(StdVideoEncodeAV1PictureInfo, pBufferRemovalTimes) == 144);
static_assert(sizeof(StdVideoEncodeAV1ReferenceInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeAV1ReferenceInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeAV1ReferenceInfo) == 24);
static_assert(alignof(StdVideoEncodeAV1ReferenceInfo) == 8);
static_assert(offsetof(StdVideoEncodeAV1ReferenceInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeAV1ReferenceInfo, RefFrameId) == 4);
static_assert(offsetof(StdVideoEncodeAV1ReferenceInfo, frame_type) == 8);
static_assert(offsetof(StdVideoEncodeAV1ReferenceInfo, OrderHint) == 12);
static_assert(offsetof(StdVideoEncodeAV1ReferenceInfo, reserved1) == 13);
static_assert(offsetof(StdVideoEncodeAV1ReferenceInfo, pExtensionHeader) == 16);
static_assert(sizeof(StdVideoEncodeH264WeightTableFlags) == 16);
static_assert(alignof(StdVideoEncodeH264WeightTableFlags) == 4);
static_assert(offsetof(StdVideoEncodeH264WeightTableFlags, luma_weight_l0_flag) == 0);
static_assert(offsetof(StdVideoEncodeH264WeightTableFlags, chroma_weight_l0_flag) == 4);
static_assert(offsetof(StdVideoEncodeH264WeightTableFlags, luma_weight_l1_flag) == 8);
static_assert(offsetof(StdVideoEncodeH264WeightTableFlags, chroma_weight_l1_flag) == 12);
static_assert(sizeof(StdVideoEncodeH264WeightTable) == 404);
static_assert(alignof(StdVideoEncodeH264WeightTable) == 4);
static_assert(offsetof(StdVideoEncodeH264WeightTable, flags) == 0);
static_assert(offsetof(StdVideoEncodeH264WeightTable, luma_log2_weight_denom) == 16);
static_assert(offsetof(StdVideoEncodeH264WeightTable, chroma_log2_weight_denom) == 17);
static_assert(offsetof(StdVideoEncodeH264WeightTable, luma_weight_l0) == 18);
static_assert(offsetof(StdVideoEncodeH264WeightTable, luma_offset_l0) == 50);
static_assert(offsetof(StdVideoEncodeH264WeightTable, chroma_weight_l0) == 82);
static_assert(offsetof(StdVideoEncodeH264WeightTable, chroma_offset_l0) == 146);
static_assert(offsetof(StdVideoEncodeH264WeightTable, luma_weight_l1) == 210);
static_assert(offsetof(StdVideoEncodeH264WeightTable, luma_offset_l1) == 242);
static_assert(offsetof(StdVideoEncodeH264WeightTable, chroma_weight_l1) == 274);
static_assert(offsetof(StdVideoEncodeH264WeightTable, chroma_offset_l1) == 338);
static_assert(sizeof(StdVideoEncodeH264SliceHeaderFlags) == 4);
static_assert(alignof(StdVideoEncodeH264SliceHeaderFlags) == 4);
static_assert(sizeof(StdVideoEncodeH264PictureInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH264PictureInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeH264ReferenceInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH264ReferenceInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeH264ReferenceListsInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH264ReferenceListsInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeH264RefListModEntry) == 8);
static_assert(alignof(StdVideoEncodeH264RefListModEntry) == 4);
static_assert(offsetof(StdVideoEncodeH264RefListModEntry, modification_of_pic_nums_idc) == 0);
static_assert(offsetof(StdVideoEncodeH264RefListModEntry, abs_diff_pic_num_minus1) == 4);
static_assert(offsetof(StdVideoEncodeH264RefListModEntry, long_term_pic_num) == 6);
static_assert(sizeof(StdVideoEncodeH264RefPicMarkingEntry) == 12);
static_assert(alignof(StdVideoEncodeH264RefPicMarkingEntry) == 4);
static_assert(offsetof(StdVideoEncodeH264RefPicMarkingEntry, memory_management_control_operation) == 0);
static_assert(offsetof(StdVideoEncodeH264RefPicMarkingEntry, difference_of_pic_nums_minus1) == 4);
static_assert(offsetof(StdVideoEncodeH264RefPicMarkingEntry, long_term_pic_num) == 6);
static_assert(offsetof(StdVideoEncodeH264RefPicMarkingEntry, long_term_frame_idx) == 8);
static_assert(offsetof(StdVideoEncodeH264RefPicMarkingEntry, max_long_term_frame_idx_plus1) == 10);
static_assert(sizeof(StdVideoEncodeH264ReferenceListsInfo) == 104);
static_assert(alignof(StdVideoEncodeH264ReferenceListsInfo) == 8);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, num_ref_idx_l0_active_minus1) == 4);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, num_ref_idx_l1_active_minus1) == 5);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, RefPicList0) == 6);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, RefPicList1) == 38);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, refList0ModOpCount) == 70);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, refList1ModOpCount) == 71);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, refPicMarkingOpCount) == 72);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, reserved1) == 73);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, pRefList0ModOperations) == 80);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, pRefList1ModOperations) == 88);
static_assert(offsetof(StdVideoEncodeH264ReferenceListsInfo, pRefPicMarkingOperations) == 96);
static_assert(sizeof(StdVideoEncodeH264PictureInfo) == 32);
static_assert(alignof(StdVideoEncodeH264PictureInfo) == 8);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, seq_parameter_set_id) == 4);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, pic_parameter_set_id) == 5);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, idr_pic_id) == 6);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, primary_pic_type) == 8);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, frame_num) == 12);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, PicOrderCnt) == 16);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, temporal_id) == 20);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, reserved1) == 21);
static_assert(offsetof(StdVideoEncodeH264PictureInfo, pRefLists) == 24);
static_assert(sizeof(StdVideoEncodeH264ReferenceInfo) == 24);
static_assert(alignof(StdVideoEncodeH264ReferenceInfo) == 4);
static_assert(offsetof(StdVideoEncodeH264ReferenceInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeH264ReferenceInfo, primary_pic_type) == 4);
static_assert(offsetof(StdVideoEncodeH264ReferenceInfo, FrameNum) == 8);
static_assert(offsetof(StdVideoEncodeH264ReferenceInfo, PicOrderCnt) == 12);
static_assert(offsetof(StdVideoEncodeH264ReferenceInfo, long_term_pic_num) == 16);
static_assert(offsetof(StdVideoEncodeH264ReferenceInfo, long_term_frame_idx) == 18);
static_assert(offsetof(StdVideoEncodeH264ReferenceInfo, temporal_id) == 20);
static_assert(sizeof(StdVideoEncodeH264SliceHeader) == 32);
static_assert(alignof(StdVideoEncodeH264SliceHeader) == 8);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, flags) == 0);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, first_mb_in_slice) == 4);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, slice_type) == 8);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, slice_alpha_c0_offset_div2) == 12);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, slice_beta_offset_div2) == 13);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, slice_qp_delta) == 14);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, reserved1) == 15);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, cabac_init_idc) == 16);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, disable_deblocking_filter_idc) == 20);
static_assert(offsetof(StdVideoEncodeH264SliceHeader, pWeightTable) == 24);
static_assert(sizeof(StdVideoEncodeH265WeightTableFlags) == 8);
static_assert(alignof(StdVideoEncodeH265WeightTableFlags) == 2);
static_assert(offsetof(StdVideoEncodeH265WeightTableFlags, luma_weight_l0_flag) == 0);
static_assert(offsetof(StdVideoEncodeH265WeightTableFlags, chroma_weight_l0_flag) == 2);
static_assert(offsetof(StdVideoEncodeH265WeightTableFlags, luma_weight_l1_flag) == 4);
static_assert(offsetof(StdVideoEncodeH265WeightTableFlags, chroma_weight_l1_flag) == 6);
static_assert(sizeof(StdVideoEncodeH265WeightTable) == 190);
static_assert(alignof(StdVideoEncodeH265WeightTable) == 2);
static_assert(offsetof(StdVideoEncodeH265WeightTable, flags) == 0);
static_assert(offsetof(StdVideoEncodeH265WeightTable, luma_log2_weight_denom) == 8);
static_assert(offsetof(StdVideoEncodeH265WeightTable, delta_chroma_log2_weight_denom) == 9);
static_assert(offsetof(StdVideoEncodeH265WeightTable, delta_luma_weight_l0) == 10);
static_assert(offsetof(StdVideoEncodeH265WeightTable, luma_offset_l0) == 25);
static_assert(offsetof(StdVideoEncodeH265WeightTable, delta_chroma_weight_l0) == 40);
static_assert(offsetof(StdVideoEncodeH265WeightTable, delta_chroma_offset_l0) == 70);
static_assert(offsetof(StdVideoEncodeH265WeightTable, delta_luma_weight_l1) == 100);
static_assert(offsetof(StdVideoEncodeH265WeightTable, luma_offset_l1) == 115);
static_assert(offsetof(StdVideoEncodeH265WeightTable, delta_chroma_weight_l1) == 130);
static_assert(offsetof(StdVideoEncodeH265WeightTable, delta_chroma_offset_l1) == 160);
static_assert(sizeof(StdVideoEncodeH265SliceSegmentHeaderFlags) == 4);
static_assert(alignof(StdVideoEncodeH265SliceSegmentHeaderFlags) == 4);
static_assert(sizeof(StdVideoEncodeH265SliceSegmentHeader) == 32);
static_assert(alignof(StdVideoEncodeH265SliceSegmentHeader) == 8);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, flags) == 0);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_type) == 4);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_segment_address) == 8);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, collocated_ref_idx) == 12);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, MaxNumMergeCand) == 13);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_cb_qp_offset) == 14);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_cr_qp_offset) == 15);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_beta_offset_div2) == 16);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_tc_offset_div2) == 17);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_act_y_qp_offset) == 18);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_act_cb_qp_offset) == 19);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_act_cr_qp_offset) == 20);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, slice_qp_delta) == 21);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, reserved1) == 22);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, pWeightTable) == 24);
static_assert(sizeof(StdVideoEncodeH265ReferenceListsInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH265ReferenceListsInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeH265ReferenceListsInfo) == 68);
static_assert(alignof(StdVideoEncodeH265ReferenceListsInfo) == 4);
static_assert(offsetof(StdVideoEncodeH265ReferenceListsInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeH265ReferenceListsInfo, num_ref_idx_l0_active_minus1) == 4);
static_assert(offsetof(StdVideoEncodeH265ReferenceListsInfo, num_ref_idx_l1_active_minus1) == 5);
static_assert(offsetof(StdVideoEncodeH265ReferenceListsInfo, RefPicList0) == 6);
static_assert(offsetof(StdVideoEncodeH265ReferenceListsInfo, RefPicList1) == 21);
static_assert(offsetof(StdVideoEncodeH265ReferenceListsInfo, list_entry_l0) == 36);
static_assert(offsetof(StdVideoEncodeH265ReferenceListsInfo, list_entry_l1) == 51);
static_assert(sizeof(StdVideoEncodeH265PictureInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH265PictureInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeH265LongTermRefPics) == 148);
static_assert(alignof(StdVideoEncodeH265LongTermRefPics) == 2);
static_assert(offsetof(StdVideoEncodeH265LongTermRefPics, num_long_term_sps) == 0);
static_assert(offsetof(StdVideoEncodeH265LongTermRefPics, num_long_term_pics) == 1);
static_assert(offsetof(StdVideoEncodeH265LongTermRefPics, lt_idx_sps) == 2);
static_assert(offsetof(StdVideoEncodeH265LongTermRefPics, poc_lsb_lt) == 34);
static_assert(offsetof(StdVideoEncodeH265LongTermRefPics, used_by_curr_pic_lt_flag) == 50);
static_assert(offsetof(StdVideoEncodeH265LongTermRefPics, delta_poc_msb_present_flag) == 52);
static_assert(offsetof(StdVideoEncodeH265LongTermRefPics, delta_poc_msb_cycle_lt) == 100);
static_assert(sizeof(StdVideoEncodeH265PictureInfo) == 48);
static_assert(alignof(StdVideoEncodeH265PictureInfo) == 8);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, pic_type) == 4);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, sps_video_parameter_set_id) == 8);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, pps_seq_parameter_set_id) == 9);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, pps_pic_parameter_set_id) == 10);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, short_term_ref_pic_set_idx) == 11);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, PicOrderCntVal) == 12);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, TemporalId) == 16);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, reserved1) == 17);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, pRefLists) == 24);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, pShortTermRefPicSet) == 32);
static_assert(offsetof(StdVideoEncodeH265PictureInfo, pLongTermRefPics) == 40);
static_assert(sizeof(StdVideoEncodeH265ReferenceInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH265ReferenceInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeH265ReferenceInfo) == 16);
static_assert(alignof(StdVideoEncodeH265ReferenceInfo) == 4);
static_assert(offsetof(StdVideoEncodeH265ReferenceInfo, flags) == 0);
static_assert(offsetof(StdVideoEncodeH265ReferenceInfo, pic_type) == 4);
static_assert(offsetof(StdVideoEncodeH265ReferenceInfo, PicOrderCntVal) == 8);
static_assert(offsetof(StdVideoEncodeH265ReferenceInfo, TemporalId) == 12);
static_assert(sizeof(VkVideoEncodeCapabilitiesKHR) == 56);
static_assert(alignof(VkVideoEncodeCapabilitiesKHR) == 8);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, rateControlModes) == 20);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, maxRateControlLayers) == 24);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, maxBitrate) == 32);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, maxQualityLevels) == 40);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, encodeInputPictureGranularity) == 44);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, supportedEncodeFeedbackFlags) == 52);
static_assert(sizeof(VkVideoEncodeInfoKHR) == 128);
static_assert(alignof(VkVideoEncodeInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeInfoKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeInfoKHR, dstBuffer) == 24);
static_assert(offsetof(VkVideoEncodeInfoKHR, dstBufferOffset) == 32);
static_assert(offsetof(VkVideoEncodeInfoKHR, dstBufferRange) == 40);
static_assert(offsetof(VkVideoEncodeInfoKHR, srcPictureResource) == 48);
static_assert(offsetof(VkVideoEncodeInfoKHR, pSetupReferenceSlot) == 96);
static_assert(offsetof(VkVideoEncodeInfoKHR, referenceSlotCount) == 104);
static_assert(offsetof(VkVideoEncodeInfoKHR, pReferenceSlots) == 112);
static_assert(offsetof(VkVideoEncodeInfoKHR, precedingExternallyEncodedBytes) == 120);
static_assert(sizeof(VkVideoEncodeRateControlLayerInfoKHR) == 40);
static_assert(alignof(VkVideoEncodeRateControlLayerInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, averageBitrate) == 16);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, maxBitrate) == 24);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, frameRateNumerator) == 32);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, frameRateDenominator) == 36);
static_assert(sizeof(VkVideoEncodeRateControlInfoKHR) == 48);
static_assert(alignof(VkVideoEncodeRateControlInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, rateControlMode) == 20);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, layerCount) == 24);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, pLayers) == 32);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, virtualBufferSizeInMs) == 40);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, initialVirtualBufferSizeInMs) == 44);
static_assert(sizeof(VkVideoEncodeSessionParametersGetInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeSessionParametersGetInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeSessionParametersGetInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeSessionParametersGetInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeSessionParametersGetInfoKHR, videoSessionParameters) == 16);
static_assert(sizeof(VkVideoEncodeSessionParametersFeedbackInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeSessionParametersFeedbackInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeSessionParametersFeedbackInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeSessionParametersFeedbackInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeSessionParametersFeedbackInfoKHR, hasOverrides) == 16);
static_assert(sizeof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR) == 24);
static_assert(alignof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR) == 8);
static_assert(offsetof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR, sType) == 0);
static_assert(offsetof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR, pNext) == 8);
static_assert(offsetof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR, encodeFeedbackFlags) == 16);
static_assert(sizeof(VkVideoEncodeH264ProfileInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeH264ProfileInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264ProfileInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264ProfileInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264ProfileInfoKHR, stdProfileIdc) == 16);
static_assert(sizeof(VkVideoEncodeH264CapabilitiesKHR) == 72);
static_assert(alignof(VkVideoEncodeH264CapabilitiesKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, maxLevelIdc) == 20);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, maxSliceCount) == 24);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, maxPPictureL0ReferenceCount) == 28);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, maxBPictureL0ReferenceCount) == 32);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, maxL1ReferenceCount) == 36);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, maxTemporalLayerCount) == 40);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, expectDyadicTemporalLayerPattern) == 44);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, minQp) == 48);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, maxQp) == 52);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, prefersGopRemainingFrames) == 56);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, requiresGopRemainingFrames) == 60);
static_assert(offsetof(VkVideoEncodeH264CapabilitiesKHR, stdSyntaxFlags) == 64);
static_assert(sizeof(VkVideoEncodeH264SessionParametersAddInfoKHR) == 48);
static_assert(alignof(VkVideoEncodeH264SessionParametersAddInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264SessionParametersAddInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264SessionParametersAddInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264SessionParametersAddInfoKHR, stdSPSCount) == 16);
static_assert(offsetof(VkVideoEncodeH264SessionParametersAddInfoKHR, pStdSPSs) == 24);
static_assert(offsetof(VkVideoEncodeH264SessionParametersAddInfoKHR, stdPPSCount) == 32);
static_assert(offsetof(VkVideoEncodeH264SessionParametersAddInfoKHR, pStdPPSs) == 40);
static_assert(sizeof(VkVideoEncodeH264SessionParametersCreateInfoKHR) == 32);
static_assert(alignof(VkVideoEncodeH264SessionParametersCreateInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264SessionParametersCreateInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264SessionParametersCreateInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264SessionParametersCreateInfoKHR, maxStdSPSCount) == 16);
static_assert(offsetof(VkVideoEncodeH264SessionParametersCreateInfoKHR, maxStdPPSCount) == 20);
static_assert(offsetof(VkVideoEncodeH264SessionParametersCreateInfoKHR, pParametersAddInfo) == 24);
static_assert(sizeof(VkVideoEncodeH264SessionParametersGetInfoKHR) == 32);
static_assert(alignof(VkVideoEncodeH264SessionParametersGetInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264SessionParametersGetInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264SessionParametersGetInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264SessionParametersGetInfoKHR, writeStdSPS) == 16);
static_assert(offsetof(VkVideoEncodeH264SessionParametersGetInfoKHR, writeStdPPS) == 20);
static_assert(offsetof(VkVideoEncodeH264SessionParametersGetInfoKHR, stdSPSId) == 24);
static_assert(offsetof(VkVideoEncodeH264SessionParametersGetInfoKHR, stdPPSId) == 28);
static_assert(sizeof(VkVideoEncodeH264SessionParametersFeedbackInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeH264SessionParametersFeedbackInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264SessionParametersFeedbackInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264SessionParametersFeedbackInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264SessionParametersFeedbackInfoKHR, hasStdSPSOverrides) == 16);
static_assert(offsetof(VkVideoEncodeH264SessionParametersFeedbackInfoKHR, hasStdPPSOverrides) == 20);
static_assert(sizeof(VkVideoEncodeH264NaluSliceInfoKHR) == 32);
static_assert(alignof(VkVideoEncodeH264NaluSliceInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264NaluSliceInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264NaluSliceInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264NaluSliceInfoKHR, constantQp) == 16);
static_assert(offsetof(VkVideoEncodeH264NaluSliceInfoKHR, pStdSliceHeader) == 24);
static_assert(sizeof(VkVideoEncodeH264PictureInfoKHR) == 48);
static_assert(alignof(VkVideoEncodeH264PictureInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264PictureInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264PictureInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264PictureInfoKHR, naluSliceEntryCount) == 16);
static_assert(offsetof(VkVideoEncodeH264PictureInfoKHR, pNaluSliceEntries) == 24);
static_assert(offsetof(VkVideoEncodeH264PictureInfoKHR, pStdPictureInfo) == 32);
static_assert(offsetof(VkVideoEncodeH264PictureInfoKHR, generatePrefixNalu) == 40);
static_assert(sizeof(VkVideoEncodeH264DpbSlotInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeH264DpbSlotInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264DpbSlotInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH264DpbSlotInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264DpbSlotInfoKHR, pStdReferenceInfo) == 16);
static_assert(sizeof(VkVideoEncodeH265ProfileInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeH265ProfileInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265ProfileInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265ProfileInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265ProfileInfoKHR, stdProfileIdc) == 16);
static_assert(sizeof(VkVideoEncodeH265CapabilitiesKHR) == 88);
static_assert(alignof(VkVideoEncodeH265CapabilitiesKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, maxLevelIdc) == 20);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, maxSliceSegmentCount) == 24);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, maxTiles) == 28);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, ctbSizes) == 36);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, transformBlockSizes) == 40);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, maxPPictureL0ReferenceCount) == 44);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, maxBPictureL0ReferenceCount) == 48);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, maxL1ReferenceCount) == 52);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, maxSubLayerCount) == 56);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, expectDyadicTemporalSubLayerPattern) == 60);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, minQp) == 64);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, maxQp) == 68);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, prefersGopRemainingFrames) == 72);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, requiresGopRemainingFrames) == 76);
static_assert(offsetof(VkVideoEncodeH265CapabilitiesKHR, stdSyntaxFlags) == 80);
static_assert(sizeof(VkVideoEncodeH265SessionParametersAddInfoKHR) == 64);
static_assert(alignof(VkVideoEncodeH265SessionParametersAddInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265SessionParametersAddInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265SessionParametersAddInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265SessionParametersAddInfoKHR, stdVPSCount) == 16);
static_assert(offsetof(VkVideoEncodeH265SessionParametersAddInfoKHR, pStdVPSs) == 24);
static_assert(offsetof(VkVideoEncodeH265SessionParametersAddInfoKHR, stdSPSCount) == 32);
static_assert(offsetof(VkVideoEncodeH265SessionParametersAddInfoKHR, pStdSPSs) == 40);
static_assert(offsetof(VkVideoEncodeH265SessionParametersAddInfoKHR, stdPPSCount) == 48);
static_assert(offsetof(VkVideoEncodeH265SessionParametersAddInfoKHR, pStdPPSs) == 56);
static_assert(sizeof(VkVideoEncodeH265SessionParametersCreateInfoKHR) == 40);
static_assert(alignof(VkVideoEncodeH265SessionParametersCreateInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265SessionParametersCreateInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265SessionParametersCreateInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265SessionParametersCreateInfoKHR, maxStdVPSCount) == 16);
static_assert(offsetof(VkVideoEncodeH265SessionParametersCreateInfoKHR, maxStdSPSCount) == 20);
static_assert(offsetof(VkVideoEncodeH265SessionParametersCreateInfoKHR, maxStdPPSCount) == 24);
static_assert(offsetof(VkVideoEncodeH265SessionParametersCreateInfoKHR, pParametersAddInfo) == 32);
static_assert(sizeof(VkVideoEncodeH265SessionParametersGetInfoKHR) == 40);
static_assert(alignof(VkVideoEncodeH265SessionParametersGetInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265SessionParametersGetInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265SessionParametersGetInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265SessionParametersGetInfoKHR, writeStdVPS) == 16);
static_assert(offsetof(VkVideoEncodeH265SessionParametersGetInfoKHR, writeStdSPS) == 20);
static_assert(offsetof(VkVideoEncodeH265SessionParametersGetInfoKHR, writeStdPPS) == 24);
static_assert(offsetof(VkVideoEncodeH265SessionParametersGetInfoKHR, stdVPSId) == 28);
static_assert(offsetof(VkVideoEncodeH265SessionParametersGetInfoKHR, stdSPSId) == 32);
static_assert(offsetof(VkVideoEncodeH265SessionParametersGetInfoKHR, stdPPSId) == 36);
static_assert(sizeof(VkVideoEncodeH265SessionParametersFeedbackInfoKHR) == 32);
static_assert(alignof(VkVideoEncodeH265SessionParametersFeedbackInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265SessionParametersFeedbackInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265SessionParametersFeedbackInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265SessionParametersFeedbackInfoKHR, hasStdVPSOverrides) == 16);
static_assert(offsetof(VkVideoEncodeH265SessionParametersFeedbackInfoKHR, hasStdSPSOverrides) == 20);
static_assert(offsetof(VkVideoEncodeH265SessionParametersFeedbackInfoKHR, hasStdPPSOverrides) == 24);
static_assert(sizeof(VkVideoEncodeH265NaluSliceSegmentInfoKHR) == 32);
static_assert(alignof(VkVideoEncodeH265NaluSliceSegmentInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265NaluSliceSegmentInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265NaluSliceSegmentInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265NaluSliceSegmentInfoKHR, constantQp) == 16);
static_assert(offsetof(VkVideoEncodeH265NaluSliceSegmentInfoKHR, pStdSliceSegmentHeader) == 24);
static_assert(sizeof(VkVideoEncodeH265PictureInfoKHR) == 40);
static_assert(alignof(VkVideoEncodeH265PictureInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265PictureInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265PictureInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265PictureInfoKHR, naluSliceSegmentEntryCount) == 16);
static_assert(offsetof(VkVideoEncodeH265PictureInfoKHR, pNaluSliceSegmentEntries) == 24);
static_assert(offsetof(VkVideoEncodeH265PictureInfoKHR, pStdPictureInfo) == 32);
static_assert(sizeof(VkVideoEncodeH265DpbSlotInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeH265DpbSlotInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265DpbSlotInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265DpbSlotInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265DpbSlotInfoKHR, pStdReferenceInfo) == 16);
static_assert(sizeof(VkVideoEncodeAV1ProfileInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeAV1ProfileInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeAV1ProfileInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeAV1ProfileInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeAV1ProfileInfoKHR, stdProfile) == 16);
static_assert(sizeof(VkVideoEncodeAV1CapabilitiesKHR) == 128);
static_assert(alignof(VkVideoEncodeAV1CapabilitiesKHR) == 8);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxLevel) == 20);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, codedPictureAlignment) == 24);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxTiles) == 32);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, minTileSize) == 40);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxTileSize) == 48);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, superblockSizes) == 56);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxSingleReferenceCount) == 60);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, singleReferenceNameMask) == 64);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxUnidirectionalCompoundReferenceCount) == 68);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxUnidirectionalCompoundGroup1ReferenceCount) == 72);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, unidirectionalCompoundReferenceNameMask) == 76);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxBidirectionalCompoundReferenceCount) == 80);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxBidirectionalCompoundGroup1ReferenceCount) == 84);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxBidirectionalCompoundGroup2ReferenceCount) == 88);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, bidirectionalCompoundReferenceNameMask) == 92);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxTemporalLayerCount) == 96);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxSpatialLayerCount) == 100);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxOperatingPoints) == 104);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, minQIndex) == 108);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, maxQIndex) == 112);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, prefersGopRemainingFrames) == 116);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, requiresGopRemainingFrames) == 120);
static_assert(offsetof(VkVideoEncodeAV1CapabilitiesKHR, stdSyntaxFlags) == 124);
static_assert(sizeof(VkVideoEncodeAV1SessionParametersCreateInfoKHR) == 48);
static_assert(alignof(VkVideoEncodeAV1SessionParametersCreateInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeAV1SessionParametersCreateInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeAV1SessionParametersCreateInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeAV1SessionParametersCreateInfoKHR, pStdSequenceHeader) == 16);
static_assert(offsetof(VkVideoEncodeAV1SessionParametersCreateInfoKHR, pStdDecoderModelInfo) == 24);
static_assert(offsetof(VkVideoEncodeAV1SessionParametersCreateInfoKHR, stdOperatingPointCount) == 32);
static_assert(offsetof(VkVideoEncodeAV1SessionParametersCreateInfoKHR, pStdOperatingPoints) == 40);
static_assert(sizeof(VkVideoEncodeAV1PictureInfoKHR) == 80);
static_assert(alignof(VkVideoEncodeAV1PictureInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, predictionMode) == 16);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, rateControlGroup) == 20);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, constantQIndex) == 24);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, pStdPictureInfo) == 32);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, referenceNameSlotIndices) == 40);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, primaryReferenceCdfOnly) == 68);
static_assert(offsetof(VkVideoEncodeAV1PictureInfoKHR, generateObuExtensionHeader) == 72);
static_assert(sizeof(VkVideoEncodeAV1DpbSlotInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeAV1DpbSlotInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeAV1DpbSlotInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeAV1DpbSlotInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeAV1DpbSlotInfoKHR, pStdReferenceInfo) == 16);
static_assert(sizeof(VkPhysicalDeviceVideoEncodeAV1FeaturesKHR) == 24);
static_assert(alignof(VkPhysicalDeviceVideoEncodeAV1FeaturesKHR) == 8);
static_assert(offsetof(VkPhysicalDeviceVideoEncodeAV1FeaturesKHR, sType) == 0);
static_assert(offsetof(VkPhysicalDeviceVideoEncodeAV1FeaturesKHR, pNext) == 8);
static_assert(offsetof(VkPhysicalDeviceVideoEncodeAV1FeaturesKHR, videoEncodeAV1) == 16);
static_assert(VK_QUERY_TYPE_VIDEO_ENCODE_FEEDBACK_KHR == 1000299000);
static_assert(VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR == 65536);
static_assert(VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR == 131072);
static_assert(VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR == 262144);
static_assert(VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DEFAULT_KHR == 0);
static_assert(VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_RATE_CONTROL_MODE_VBR_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_INTRA_ONLY_KHR == 0);
static_assert(VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_SINGLE_REFERENCE_KHR == 1);
static_assert(VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_UNIDIRECTIONAL_COMPOUND_KHR == 2);
static_assert(VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_BIDIRECTIONAL_COMPOUND_KHR == 3);
static_assert(VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_INTRA_KHR == 0);
static_assert(VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_PREDICTIVE_KHR == 1);
static_assert(VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_BIPREDICTIVE_KHR == 2);
static_assert(VK_ERROR_INVALID_VIDEO_STD_PARAMETERS_KHR == -1000299000);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_DST_BIT_KHR == 8192);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR == 16384);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR == 32768);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR == 33554432);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_EMPHASIS_MAP_BIT_KHR == 67108864);
static_assert(VK_QUEUE_VIDEO_ENCODE_BIT_KHR == 64);
static_assert(VK_BUFFER_USAGE_VIDEO_ENCODE_DST_BIT_KHR == 32768);
static_assert(VK_BUFFER_USAGE_VIDEO_ENCODE_SRC_BIT_KHR == 65536);
static_assert(VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_PARAMETER_OPTIMIZATIONS_BIT_KHR == 2);
static_assert(VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR == 8);
static_assert(VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_EMPHASIS_MAP_BIT_KHR == 16);
static_assert(VK_VIDEO_CODING_CONTROL_ENCODE_RATE_CONTROL_BIT_KHR == 2);
static_assert(VK_VIDEO_CODING_CONTROL_ENCODE_QUALITY_LEVEL_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_CAPABILITY_PRECEDING_EXTERNALLY_ENCODED_BYTES_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_CAPABILITY_INSUFFICIENT_BITSTREAM_BUFFER_RANGE_DETECTION_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_CAPABILITY_QUANTIZATION_DELTA_MAP_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_CAPABILITY_EMPHASIS_MAP_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BYTES_WRITTEN_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_HAS_OVERRIDES_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_AVERAGE_QUANTIZATION_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_MIN_QUANTIZATION_BIT_KHR == 16);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_MAX_QUANTIZATION_BIT_KHR == 32);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_INTRA_PIXELS_BIT_KHR == 64);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_INTER_PIXELS_BIT_KHR == 128);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_SKIPPED_PIXELS_BIT_KHR == 256);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_PICTURE_PARTITION_COUNT_BIT_KHR == 512);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_HRD_COMPLIANCE_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_PREDICTION_WEIGHT_TABLE_GENERATED_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_ROW_UNALIGNED_SLICE_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_DIFFERENT_SLICE_TYPE_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_B_FRAME_IN_L0_LIST_BIT_KHR == 16);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_B_FRAME_IN_L1_LIST_BIT_KHR == 32);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_PER_PICTURE_TYPE_MIN_MAX_QP_BIT_KHR == 64);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_PER_SLICE_CONSTANT_QP_BIT_KHR == 128);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_GENERATE_PREFIX_NALU_BIT_KHR == 256);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_B_PICTURE_INTRA_REFRESH_BIT_KHR == 1024);
static_assert(VK_VIDEO_ENCODE_H264_CAPABILITY_MB_QP_DIFF_WRAPAROUND_BIT_KHR == 512);
static_assert(VK_VIDEO_ENCODE_H264_STD_SEPARATE_COLOR_PLANE_FLAG_SET_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_H264_STD_QPPRIME_Y_ZERO_TRANSFORM_BYPASS_FLAG_SET_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_H264_STD_SCALING_MATRIX_PRESENT_FLAG_SET_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_H264_STD_CHROMA_QP_INDEX_OFFSET_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_H264_STD_SECOND_CHROMA_QP_INDEX_OFFSET_BIT_KHR == 16);
static_assert(VK_VIDEO_ENCODE_H264_STD_PIC_INIT_QP_MINUS26_BIT_KHR == 32);
static_assert(VK_VIDEO_ENCODE_H264_STD_WEIGHTED_PRED_FLAG_SET_BIT_KHR == 64);
static_assert(VK_VIDEO_ENCODE_H264_STD_WEIGHTED_BIPRED_IDC_EXPLICIT_BIT_KHR == 128);
static_assert(VK_VIDEO_ENCODE_H264_STD_WEIGHTED_BIPRED_IDC_IMPLICIT_BIT_KHR == 256);
static_assert(VK_VIDEO_ENCODE_H264_STD_TRANSFORM_8X8_MODE_FLAG_SET_BIT_KHR == 512);
static_assert(VK_VIDEO_ENCODE_H264_STD_DIRECT_SPATIAL_MV_PRED_FLAG_UNSET_BIT_KHR == 1024);
static_assert(VK_VIDEO_ENCODE_H264_STD_ENTROPY_CODING_MODE_FLAG_UNSET_BIT_KHR == 2048);
static_assert(VK_VIDEO_ENCODE_H264_STD_ENTROPY_CODING_MODE_FLAG_SET_BIT_KHR == 4096);
static_assert(VK_VIDEO_ENCODE_H264_STD_DIRECT_8X8_INFERENCE_FLAG_UNSET_BIT_KHR == 8192);
static_assert(VK_VIDEO_ENCODE_H264_STD_CONSTRAINED_INTRA_PRED_FLAG_SET_BIT_KHR == 16384);
static_assert(VK_VIDEO_ENCODE_H264_STD_DEBLOCKING_FILTER_DISABLED_BIT_KHR == 32768);
static_assert(VK_VIDEO_ENCODE_H264_STD_DEBLOCKING_FILTER_ENABLED_BIT_KHR == 65536);
static_assert(VK_VIDEO_ENCODE_H264_STD_DEBLOCKING_FILTER_PARTIAL_BIT_KHR == 131072);
static_assert(VK_VIDEO_ENCODE_H264_STD_SLICE_QP_DELTA_BIT_KHR == 524288);
static_assert(VK_VIDEO_ENCODE_H264_STD_DIFFERENT_SLICE_QP_DELTA_BIT_KHR == 1048576);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_HRD_COMPLIANCE_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_PREDICTION_WEIGHT_TABLE_GENERATED_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_ROW_UNALIGNED_SLICE_SEGMENT_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_DIFFERENT_SLICE_SEGMENT_TYPE_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_B_FRAME_IN_L0_LIST_BIT_KHR == 16);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_B_FRAME_IN_L1_LIST_BIT_KHR == 32);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_PER_PICTURE_TYPE_MIN_MAX_QP_BIT_KHR == 64);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_PER_SLICE_SEGMENT_CONSTANT_QP_BIT_KHR == 128);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_MULTIPLE_TILES_PER_SLICE_SEGMENT_BIT_KHR == 256);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_MULTIPLE_SLICE_SEGMENTS_PER_TILE_BIT_KHR == 512);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_B_PICTURE_INTRA_REFRESH_BIT_KHR == 2048);
static_assert(VK_VIDEO_ENCODE_H265_CAPABILITY_CU_QP_DIFF_WRAPAROUND_BIT_KHR == 1024);
static_assert(VK_VIDEO_ENCODE_H265_STD_SEPARATE_COLOR_PLANE_FLAG_SET_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_H265_STD_SAMPLE_ADAPTIVE_OFFSET_ENABLED_FLAG_SET_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_H265_STD_SCALING_LIST_DATA_PRESENT_FLAG_SET_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_H265_STD_PCM_ENABLED_FLAG_SET_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_H265_STD_SPS_TEMPORAL_MVP_ENABLED_FLAG_SET_BIT_KHR == 16);
static_assert(VK_VIDEO_ENCODE_H265_STD_INIT_QP_MINUS26_BIT_KHR == 32);
static_assert(VK_VIDEO_ENCODE_H265_STD_WEIGHTED_PRED_FLAG_SET_BIT_KHR == 64);
static_assert(VK_VIDEO_ENCODE_H265_STD_WEIGHTED_BIPRED_FLAG_SET_BIT_KHR == 128);
static_assert(VK_VIDEO_ENCODE_H265_STD_LOG2_PARALLEL_MERGE_LEVEL_MINUS2_BIT_KHR == 256);
static_assert(VK_VIDEO_ENCODE_H265_STD_SIGN_DATA_HIDING_ENABLED_FLAG_SET_BIT_KHR == 512);
static_assert(VK_VIDEO_ENCODE_H265_STD_TRANSFORM_SKIP_ENABLED_FLAG_SET_BIT_KHR == 1024);
static_assert(VK_VIDEO_ENCODE_H265_STD_TRANSFORM_SKIP_ENABLED_FLAG_UNSET_BIT_KHR == 2048);
static_assert(VK_VIDEO_ENCODE_H265_STD_PPS_SLICE_CHROMA_QP_OFFSETS_PRESENT_FLAG_SET_BIT_KHR == 4096);
static_assert(VK_VIDEO_ENCODE_H265_STD_TRANSQUANT_BYPASS_ENABLED_FLAG_SET_BIT_KHR == 8192);
static_assert(VK_VIDEO_ENCODE_H265_STD_CONSTRAINED_INTRA_PRED_FLAG_SET_BIT_KHR == 16384);
static_assert(VK_VIDEO_ENCODE_H265_STD_ENTROPY_CODING_SYNC_ENABLED_FLAG_SET_BIT_KHR == 32768);
static_assert(VK_VIDEO_ENCODE_H265_STD_DEBLOCKING_FILTER_OVERRIDE_ENABLED_FLAG_SET_BIT_KHR == 65536);
static_assert(VK_VIDEO_ENCODE_H265_STD_DEPENDENT_SLICE_SEGMENTS_ENABLED_FLAG_SET_BIT_KHR == 131072);
static_assert(VK_VIDEO_ENCODE_H265_STD_DEPENDENT_SLICE_SEGMENT_FLAG_SET_BIT_KHR == 262144);
static_assert(VK_VIDEO_ENCODE_H265_STD_SLICE_QP_DELTA_BIT_KHR == 524288);
static_assert(VK_VIDEO_ENCODE_H265_STD_DIFFERENT_SLICE_QP_DELTA_BIT_KHR == 1048576);
static_assert(VK_VIDEO_ENCODE_H265_CTB_SIZE_16_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_H265_CTB_SIZE_32_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_H265_CTB_SIZE_64_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_4_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_8_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_16_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_32_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_AV1_CAPABILITY_PER_RATE_CONTROL_GROUP_MIN_MAX_Q_INDEX_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_AV1_CAPABILITY_GENERATE_OBU_EXTENSION_HEADER_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_AV1_CAPABILITY_PRIMARY_REFERENCE_CDF_ONLY_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_AV1_CAPABILITY_FRAME_SIZE_OVERRIDE_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_AV1_CAPABILITY_MOTION_VECTOR_SCALING_BIT_KHR == 16);
static_assert(VK_VIDEO_ENCODE_AV1_CAPABILITY_COMPOUND_PREDICTION_INTRA_REFRESH_BIT_KHR == 32);
static_assert(VK_VIDEO_ENCODE_AV1_STD_UNIFORM_TILE_SPACING_FLAG_SET_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_AV1_STD_SKIP_MODE_PRESENT_UNSET_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_AV1_STD_PRIMARY_REF_FRAME_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_AV1_STD_DELTA_Q_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_AV1_SUPERBLOCK_SIZE_64_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_AV1_SUPERBLOCK_SIZE_128_BIT_KHR == 2);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_CAPABILITIES_KHR == 1000299003);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_INFO_KHR == 1000299000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_INFO_KHR == 1000299001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_LAYER_INFO_KHR == 1000299002);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_GET_INFO_KHR == 1000299009);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_FEEDBACK_INFO_KHR == 1000299010);
static_assert(VK_STRUCTURE_TYPE_QUERY_POOL_VIDEO_ENCODE_FEEDBACK_CREATE_INFO_KHR == 1000299005);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PROFILE_INFO_KHR == 1000038007);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_CAPABILITIES_KHR == 1000038000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_ADD_INFO_KHR == 1000038002);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR == 1000038001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_GET_INFO_KHR == 1000038012);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_FEEDBACK_INFO_KHR == 1000038013);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PICTURE_INFO_KHR == 1000038003);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_NALU_SLICE_INFO_KHR == 1000038005);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_DPB_SLOT_INFO_KHR == 1000038004);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PROFILE_INFO_KHR == 1000039007);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_CAPABILITIES_KHR == 1000039000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_ADD_INFO_KHR == 1000039002);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR == 1000039001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_GET_INFO_KHR == 1000039013);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_FEEDBACK_INFO_KHR == 1000039014);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PICTURE_INFO_KHR == 1000039003);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_NALU_SLICE_SEGMENT_INFO_KHR == 1000039005);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_DPB_SLOT_INFO_KHR == 1000039004);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PROFILE_INFO_KHR == 1000513005);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_CAPABILITIES_KHR == 1000513000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR == 1000513001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PICTURE_INFO_KHR == 1000513002);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_DPB_SLOT_INFO_KHR == 1000513003);
static_assert(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_ENCODE_AV1_FEATURES_KHR == 1000513004);
static_assert(VK_IMAGE_LAYOUT_VIDEO_ENCODE_DST_KHR == 1000299000);
static_assert(VK_IMAGE_LAYOUT_VIDEO_ENCODE_SRC_KHR == 1000299001);
static_assert(VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR == 1000299002);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_API_VERSION_1_0_0 == 4194304);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_SPEC_VERSION == 4194304);
static_assert(STD_VIDEO_H264_NO_REFERENCE_PICTURE == 255);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_API_VERSION_1_0_0 == 4194304);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_SPEC_VERSION == 4194304);
static_assert(STD_VIDEO_H265_NO_REFERENCE_PICTURE == 255);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_API_VERSION_1_0_0 == 4194304);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_SPEC_VERSION == 4194304);
static_assert(VK_PIPELINE_STAGE_2_VIDEO_ENCODE_BIT_KHR == 134217728ULL);
static_assert(VK_ACCESS_2_VIDEO_ENCODE_READ_BIT_KHR == 137438953472ULL);
static_assert(VK_ACCESS_2_VIDEO_ENCODE_WRITE_BIT_KHR == 274877906944ULL);
static_assert(VK_KHR_VIDEO_ENCODE_QUEUE_SPEC_VERSION == 12);
static_assert(VK_KHR_VIDEO_ENCODE_H264_SPEC_VERSION == 14);
static_assert(VK_KHR_VIDEO_ENCODE_H265_SPEC_VERSION == 14);
static_assert(VK_KHR_VIDEO_ENCODE_AV1_SPEC_VERSION == 1);
static_assert(std::string_view(VK_KHR_VIDEO_ENCODE_QUEUE_EXTENSION_NAME) == "VK_KHR_video_encode_queue");
static_assert(std::string_view(VK_KHR_VIDEO_ENCODE_H264_EXTENSION_NAME) == "VK_KHR_video_encode_h264");
static_assert(std::string_view(VK_KHR_VIDEO_ENCODE_H265_EXTENSION_NAME) == "VK_KHR_video_encode_h265");
static_assert(std::string_view(VK_KHR_VIDEO_ENCODE_AV1_EXTENSION_NAME) == "VK_KHR_video_encode_av1");
static_assert(std::string_view(VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_EXTENSION_NAME) == "VK_STD_vulkan_video_codec_av1_encode");
static_assert(std::string_view(VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_EXTENSION_NAME) == "VK_STD_vulkan_video_codec_h264_encode");
static_assert(std::string_view(VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_EXTENSION_NAME) == "VK_STD_vulkan_video_codec_h265_encode");
