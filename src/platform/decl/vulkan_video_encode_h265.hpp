/*
 * Supplies the C structures, flag enums and constants that an application fills in, or reads back,
 * to drive H.265 encoding through Vulkan. They form two layers: the Std structures carry H.265
 * syntax values, and the Vk structures carry them into API calls by pointer. A picture is
 * described top down, from the picture info to its slice segment entries, then to a slice header
 * and its optional weight table. Each layer has its own guard, so either can come from the system
 * headers. The assertions after both guards check layout and values whichever source was used.
 */
#pragma once
// Vulkan Video encode, H.265: the encode Std structures and the VK_KHR_video_encode_h265 extension.
// Declared where the system headers lack the final definitions, pinned either way (see
// vulkan_video_encode.hpp).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vulkan/vulkan.h>

#include "platform/decl/vulkan_video_encode_queue.hpp"

#if !defined(VULKAN_VIDEO_CODEC_H265STD_ENCODE_H_)

// Marks an unused entry in RefPicList0 and RefPicList1. The value fits the uint8_t elements of
// those arrays and lies well above any DPB slot index, so it can't be mistaken for a real slot.
inline constexpr uint32_t STD_VIDEO_H265_NO_REFERENCE_PICTURE = 255;
// Packed like other Vulkan video Std versions, with the major number starting at bit 22 and the
// minor at bit 12: version 1.0.0 is 1 << 22 = 4194304.
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_API_VERSION_1_0_0 = 4194304;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_SPEC_VERSION = 4194304;
// Declared as an array, not a pointer, so the text is usable in constant expressions, which the
// string assertion below depends on.
inline constexpr char VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_EXTENSION_NAME[] = "VK_STD_vulkan_video_codec_h265_encode";

// These are four 16-bit masks, not single flags: bit i stands for entry i of the matching
// reference list. With 15 entries per list, bits 0 to 14 have a meaning. For example,
// luma_weight_l0_flag = 5 signals explicit luma weights for L0 entries 0 and 2.
struct StdVideoEncodeH265WeightTableFlags {
    uint16_t luma_weight_l0_flag;
    uint16_t chroma_weight_l0_flag;
    uint16_t luma_weight_l1_flag;
    uint16_t chroma_weight_l1_flag;
};

// Explicit weighted prediction parameters for both reference lists, indexed by reference entry.
// Weights are stored as differences from the neutral weight 1 << denominator: with
// luma_log2_weight_denom = 6 and a delta of 4, the weight is 64 + 4 = 68, a gain of 68/64 =
// 1.0625. A delta of 0 therefore means no scaling.
struct StdVideoEncodeH265WeightTable {
    StdVideoEncodeH265WeightTableFlags flags;
    uint8_t luma_log2_weight_denom;
    // Signed because it is added to the luma denominator: 6 with a delta of -1 gives a chroma
    // denominator of 5.
    int8_t delta_chroma_log2_weight_denom;
    int8_t delta_luma_weight_l0[15];
    int8_t luma_offset_l0[15];
    // The second index selects the chroma component, 0 for Cb and 1 for Cr.
    int8_t delta_chroma_weight_l0[15][2];
    int8_t delta_chroma_offset_l0[15][2];
    int8_t delta_luma_weight_l1[15];
    int8_t luma_offset_l1[15];
    int8_t delta_chroma_weight_l1[15][2];
    int8_t delta_chroma_offset_l1[15][2];
};

// Twelve named bits plus 20 reserved ones fill exactly one 32-bit word. A new flag has to be taken
// out of the reserved count, or the word overflows into a second one and every later offset in the
// slice header moves.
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
    // Keep the reserved bits zero; value-initialising the structure does this.
    uint32_t reserved : 20;
};

// Slice-level H.265 syntax for one slice segment, reached through
// VkVideoEncodeH265NaluSliceSegmentInfoKHR. The ten single-byte fields sit at offsets 12 to 21,
// and their order matters because they have no padding between them that would reveal a swap in
// the total size.
struct StdVideoEncodeH265SliceSegmentHeader {
    StdVideoEncodeH265SliceSegmentHeaderFlags flags;
    StdVideoH265SliceType slice_type;
    uint32_t slice_segment_address;
    uint8_t collocated_ref_idx;
    // Holds the resulting number of merge candidates, 1 to 5, not the "five minus" form written in
    // the bitstream.
    uint8_t MaxNumMergeCand;
    int8_t slice_cb_qp_offset;
    int8_t slice_cr_qp_offset;
    // Stored at half scale, as is the tc offset after it: a value of 3 means a deblocking offset
    // of 6.
    int8_t slice_beta_offset_div2;
    int8_t slice_tc_offset_div2;
    int8_t slice_act_y_qp_offset;
    int8_t slice_act_cb_qp_offset;
    int8_t slice_act_cr_qp_offset;
    int8_t slice_qp_delta;
    // Fills bytes 22 and 23 so that the pointer starts at 24 without implicit padding.
    uint16_t reserved1;
    // Borrowed pointer: the table belongs to the caller and has to stay valid while the command
    // that reads it is being recorded.
    const StdVideoEncodeH265WeightTable* pWeightTable;
};

// The two bits tell whether list_entry_l0 and list_entry_l1 carry a reordering of the initial
// reference lists.
struct StdVideoEncodeH265ReferenceListsInfoFlags {
    uint32_t ref_pic_list_modification_flag_l0 : 1;
    uint32_t ref_pic_list_modification_flag_l1 : 1;
    uint32_t reserved : 30;
};

// Reference lists for one picture. RefPicList0 and RefPicList1 name DPB slots, while the
// list_entry arrays are the reordering syntax that accompanies them. The members add up to 4 + 2 +
// 4 * 15 = 66 bytes, which 4-byte alignment rounds up to 68.
struct StdVideoEncodeH265ReferenceListsInfo {
    StdVideoEncodeH265ReferenceListsInfoFlags flags;
    // Stores the count less one, so 0 means one active entry and 14 means all 15. An empty list
    // can't be expressed here; its RefPicList entries need STD_VIDEO_H265_NO_REFERENCE_PICTURE
    // instead. Zero-filled entries would point at DPB slot 0.
    uint8_t num_ref_idx_l0_active_minus1;
    uint8_t num_ref_idx_l1_active_minus1;
    uint8_t RefPicList0[15];
    uint8_t RefPicList1[15];
    uint8_t list_entry_l0[15];
    uint8_t list_entry_l1[15];
};

// Nine named bits plus 23 reserved ones make up the 32-bit word. short_term_ref_pic_set_sps_flag
// decides where the short-term reference set comes from: the SPS, by index, or the picture info
// itself.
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

// Long-term reference syntax for one picture. Entries chosen from the SPS candidates come first
// and explicitly signalled pictures follow, which is why the two delta_poc_msb arrays have 32 + 16
// = 48 elements.
struct StdVideoEncodeH265LongTermRefPics {
    uint8_t num_long_term_sps;
    uint8_t num_long_term_pics;
    uint8_t lt_idx_sps[32];
    uint8_t poc_lsb_lt[16];
    // A bit mask, not a boolean: bit i belongs to explicitly signalled entry i, matching the 16
    // elements of poc_lsb_lt.
    uint16_t used_by_curr_pic_lt_flag;
    uint8_t delta_poc_msb_present_flag[48];
    uint8_t delta_poc_msb_cycle_lt[48];
};

// Picture-level syntax shared by all slice segments of the picture. The parameter set ids must
// name sets already held by the session parameters object in use, since this structure carries ids
// and not the sets themselves.
struct StdVideoEncodeH265PictureInfo {
    StdVideoEncodeH265PictureInfoFlags flags;
    StdVideoH265PictureType pic_type;
    uint8_t sps_video_parameter_set_id;
    uint8_t pps_seq_parameter_set_id;
    uint8_t pps_pic_parameter_set_id;
    // Index into the short-term sets of the SPS, meaningful when short_term_ref_pic_set_sps_flag
    // is set; otherwise the set is described by pShortTermRefPicSet.
    uint8_t short_term_ref_pic_set_idx;
    int32_t PicOrderCntVal;
    uint8_t TemporalId;
    // Seven bytes carry the offset from 17 to 24, where the 8-byte aligned pointers begin.
    uint8_t reserved1[7];
    const StdVideoEncodeH265ReferenceListsInfo* pRefLists;
    const StdVideoH265ShortTermRefPicSet* pShortTermRefPicSet;
    const StdVideoEncodeH265LongTermRefPics* pLongTermRefPics;
};

// Two named bits and 30 reserved ones, again one 32-bit word.
struct StdVideoEncodeH265ReferenceInfoFlags {
    uint32_t used_for_long_term_reference : 1;
    uint32_t unused_for_reference : 1;
    uint32_t reserved : 30;
};

// Describes a picture held in a DPB slot, both when it is set up and when it is later referenced.
// The order count and temporal id should repeat those the picture was encoded with, because
// reference distances are derived from them. The last member ends at byte 13, and three bytes of
// tail padding bring the size to 16.
struct StdVideoEncodeH265ReferenceInfo {
    StdVideoEncodeH265ReferenceInfoFlags flags;
    StdVideoH265PictureType pic_type;
    int32_t PicOrderCntVal;
    uint8_t TemporalId;
};

#endif  // !defined(VULKAN_VIDEO_CODEC_H265STD_ENCODE_H_)

#if !defined(VK_KHR_video_encode_queue)

// The mask types are plain 32-bit integers, separate from the enums naming their bits, because a
// combination such as 1 | 4 = 5 is not itself an enumerator. Structure members use the mask types.
// The guard around this block tests the encode queue extension's macro, so these declarations and
// that macro never coexist.
typedef VkFlags VkVideoEncodeH265CapabilityFlagsKHR;
typedef VkFlags VkVideoEncodeH265CtbSizeFlagsKHR;
typedef VkFlags VkVideoEncodeH265TransformBlockSizeFlagsKHR;
typedef VkFlags VkVideoEncodeH265StdFlagsKHR;

// Optional features reported in VkVideoEncodeH265CapabilitiesKHR::flags. Test a bit before using
// the matching feature; for instance, PER_SLICE_SEGMENT_CONSTANT_QP has to be set before slice
// segments of one picture may use different constantQp values.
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
    // Listed ahead of the 1024 bit, so the order of lines is not the numeric order. Take the next
    // free value from the numbers, not from the last line.
    VK_VIDEO_ENCODE_H265_CAPABILITY_B_PICTURE_INTRA_REFRESH_BIT_KHR = 2048,
    VK_VIDEO_ENCODE_H265_CAPABILITY_CU_QP_DIFF_WRAPAROUND_BIT_KHR = 1024,
    // Widens the enum's value range to 31 bits, so any combination of the bits can be cast to the
    // enum type without leaving its range.
    VK_VIDEO_ENCODE_H265_CAPABILITY_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// Reports, in stdSyntaxFlags, which H.265 syntax choices of the application the implementation can
// honour. Where a bit is absent, the implementation may override the requested value, so the
// application can't count on it reaching the bitstream.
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
    // Both values of this syntax element have a bit of their own. A mask containing 1024 + 2048 =
    // 3072 leaves the application free to switch transform skip on or off, while one bit alone
    // supports just that setting.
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

// Each bit equals the block size divided by 16. A reported mask of 6 is 2 + 4, meaning 32x32 and
// 64x64 coding tree blocks but not 16x16.
enum VkVideoEncodeH265CtbSizeFlagBitsKHR {
    VK_VIDEO_ENCODE_H265_CTB_SIZE_16_BIT_KHR = 1,
    VK_VIDEO_ENCODE_H265_CTB_SIZE_32_BIT_KHR = 2,
    VK_VIDEO_ENCODE_H265_CTB_SIZE_64_BIT_KHR = 4,
    VK_VIDEO_ENCODE_H265_CTB_SIZE_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// Here the bit is the size divided by 4, a different base from the CTB mask: value 4 means a 16x16
// transform but a 64x64 coding tree block. The two masks must not be compared or mixed.
enum VkVideoEncodeH265TransformBlockSizeFlagBitsKHR {
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_4_BIT_KHR = 1,
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_8_BIT_KHR = 2,
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_16_BIT_KHR = 4,
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_32_BIT_KHR = 8,
    VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// An enum already defined by the Vulkan header can't gain enumerators, so the missing value is a
// typed constant made by a cast. It is a single bit, 1 << 17 = 131072, and can be combined with
// other codec operations in a mask.
inline constexpr VkVideoCodecOperationFlagBitsKHR VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR =
    static_cast<VkVideoCodecOperationFlagBitsKHR>(131072);
// Extension structure types follow Vulkan's numbering: 1000000000 + (extension number - 1) * 1000
// + offset. Extension 40 thus starts at 1000039000, and offset 7 gives 1000039007. The offsets
// below are neither in order nor contiguous, so copy them from the registry and don't count
// upwards.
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
inline constexpr uint32_t VK_KHR_VIDEO_ENCODE_H265_SPEC_VERSION = 14;
// Name to pass when enabling the extension on the device. It has to match exactly, including case.
inline constexpr char VK_KHR_VIDEO_ENCODE_H265_EXTENSION_NAME[] = "VK_KHR_video_encode_h265";

// Chained to the general video profile to select the H.265 profile. None of the Vk structures here
// have default initialisers, so the caller must set sType: zero-filling leaves 0, which is the
// type of VkApplicationInfo. Four bytes of padding follow sType to align pNext, and four more
// close the structure at 24.
struct VkVideoEncodeH265ProfileInfoKHR {
    VkStructureType sType;
    const void* pNext;
    StdVideoH265ProfileIdc stdProfileIdc;
};

// Output structure, chained to the general video capabilities query. The caller sets sType and
// pNext, and the implementation fills in the rest; pNext is non-const because chained structures
// are written too.
struct VkVideoEncodeH265CapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    VkVideoEncodeH265CapabilityFlagsKHR flags;
    StdVideoH265LevelIdc maxLevelIdc;
    uint32_t maxSliceSegmentCount;
    // Tile columns in width and rows in height. VkExtent2D is two 32-bit integers, so it fits at
    // offset 28 without padding and ends at 36.
    VkExtent2D maxTiles;
    VkVideoEncodeH265CtbSizeFlagsKHR ctbSizes;
    VkVideoEncodeH265TransformBlockSizeFlagsKHR transformBlockSizes;
    uint32_t maxPPictureL0ReferenceCount;
    uint32_t maxBPictureL0ReferenceCount;
    uint32_t maxL1ReferenceCount;
    uint32_t maxSubLayerCount;
    VkBool32 expectDyadicTemporalSubLayerPattern;
    // Signed, like maxQp and constantQp, since H.265 allows negative QP values at bit depths above
    // 8.
    int32_t minQp;
    int32_t maxQp;
    VkBool32 prefersGopRemainingFrames;
    VkBool32 requiresGopRemainingFrames;
    VkVideoEncodeH265StdFlagsKHR stdSyntaxFlags;
};

// Parameter sets to store in a session parameters object, as three count and array pairs. A count
// of 0 lets its pointer be null. Each 4-byte count is followed by 4 bytes of padding, so the pairs
// repeat every 16 bytes from offset 16.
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

// The maximum counts fix the object's capacity for its whole lifetime, covering the initial sets
// and those added by later updates. With maxStdPPSCount = 2 and one PPS supplied at creation, one
// more can be added afterwards.
struct VkVideoEncodeH265SessionParametersCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t maxStdVPSCount;
    uint32_t maxStdSPSCount;
    uint32_t maxStdPPSCount;
    // May be null, in which case the object starts without sets of its own from this structure.
    const VkVideoEncodeH265SessionParametersAddInfoKHR* pParametersAddInfo;
};

// Selects which stored parameter sets to return as encoded bitstream bytes. The three write
// switches choose the kinds and the ids choose the instances. An SPS is looked up together with
// its VPS id, and a PPS together with both parent ids, so the parent ids matter even when their
// own switch is off.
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

// Output counterpart of the get info. A true value says the implementation changed at least one
// parameter of that kind, so headers the application wrote from its own copy would not match the
// encoded pictures; use the returned bytes instead.
struct VkVideoEncodeH265SessionParametersFeedbackInfoKHR {
    VkStructureType sType;
    void* pNext;
    VkBool32 hasStdVPSOverrides;
    VkBool32 hasStdSPSOverrides;
    VkBool32 hasStdPPSOverrides;
};

// One slice segment of the picture. constantQp takes effect when rate control is disabled, and
// should be 0 in the other modes.
struct VkVideoEncodeH265NaluSliceSegmentInfoKHR {
    VkStructureType sType;
    const void* pNext;
    int32_t constantQp;
    const StdVideoEncodeH265SliceSegmentHeader* pStdSliceSegmentHeader;
};

// Chained to the encode command's info to describe the picture being coded. The entry count must
// be at least 1 and no more than maxSliceSegmentCount. The entries form a contiguous array, each
// with its own header pointer, while pStdPictureInfo applies to them all.
struct VkVideoEncodeH265PictureInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t naluSliceSegmentEntryCount;
    const VkVideoEncodeH265NaluSliceSegmentInfoKHR* pNaluSliceSegmentEntries;
    const StdVideoEncodeH265PictureInfo* pStdPictureInfo;
};

// Chained to a reference slot to attach H.265 data to it. The slot index itself lives in the slot
// structure, so this one adds just the Std description.
struct VkVideoEncodeH265DpbSlotInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoEncodeH265ReferenceInfo* pStdReferenceInfo;
};

#endif  // !defined(VK_KHR_video_encode_queue)

// The layout of the Khronos headers, Windows x64 and Linux x86_64 alike.
static_assert(sizeof(StdVideoEncodeH265WeightTableFlags) == 8);
// Alignment is asserted apart from size because it governs where the structure lands inside
// others. Had the masks been 32-bit, the weight table would grow as well.
static_assert(alignof(StdVideoEncodeH265WeightTableFlags) == 2);
static_assert(offsetof(StdVideoEncodeH265WeightTableFlags, luma_weight_l0_flag) == 0);
static_assert(offsetof(StdVideoEncodeH265WeightTableFlags, chroma_weight_l0_flag) == 2);
static_assert(offsetof(StdVideoEncodeH265WeightTableFlags, luma_weight_l1_flag) == 4);
static_assert(offsetof(StdVideoEncodeH265WeightTableFlags, chroma_weight_l1_flag) == 6);
// 8 bytes of flags, 2 of denominators and 90 for each list give 190. That is already a multiple of
// the 2-byte alignment, so there is no tail padding.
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
// Bit-fields have no address, so offsetof can't be applied to them. Size and alignment are all
// that is checked for the flag words; swapping two bits would still compile, so compare their
// order by hand when editing.
static_assert(sizeof(StdVideoEncodeH265SliceSegmentHeaderFlags) == 4);
static_assert(alignof(StdVideoEncodeH265SliceSegmentHeaderFlags) == 4);
static_assert(sizeof(StdVideoEncodeH265SliceSegmentHeader) == 32);
static_assert(alignof(StdVideoEncodeH265SliceSegmentHeader) == 8);
static_assert(offsetof(StdVideoEncodeH265SliceSegmentHeader, flags) == 0);
// An offset of 4 here and 8 for the next member also confirms that the Std slice type enum
// occupies 4 bytes.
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
// Two bytes of tail padding are included here, so the size alone would not notice one or two extra
// bytes; the offsets of the arrays pin the members more tightly.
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
// The 16-bit mask falls on an even offset after 2 + 32 + 16 = 50 bytes, so it needs no padding.
// Changing either preceding array to an odd length would insert some.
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
// Offsets 24, 32 and 40 assume 8-byte pointers, as do the other assertions on structures with
// pointers. A 32-bit build would stop here instead of using a mismatched layout.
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
static_assert(STD_VIDEO_H265_NO_REFERENCE_PICTURE == 255);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_API_VERSION_1_0_0 == 4194304);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_SPEC_VERSION == 4194304);
// Wrapping the name in string_view compares characters at compile time. A bare == on the array
// would compare addresses. It works equally when the header supplies the name as a string literal
// macro.
static_assert(std::string_view(VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_EXTENSION_NAME) == "VK_STD_vulkan_video_codec_h265_encode");
static_assert(sizeof(VkVideoEncodeH265ProfileInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeH265ProfileInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH265ProfileInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeH265ProfileInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH265ProfileInfoKHR, stdProfileIdc) == 16);
// The last member ends at 84, and 8-byte alignment rounds the size up to 88.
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
// Three 4-byte counts end at 28, so four bytes of padding come before the pointer.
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
// Same member shape as the first half of the get info, yet 32 bytes: the three booleans end at 28
// and the pointer alignment pads the rest.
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
// constantQp ends at 20, leaving four bytes of padding before the header pointer.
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
// Unscoped enums convert to integers, so the same comparison works for the typed constants
// declared above and for real enumerators from a system header.
static_assert(VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR == 131072);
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
// Pinning each bit separately catches two swapped values, such as this one and the 1024 bit below,
// which a check on the combined mask would miss.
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
// A wrong structure type would still compile in calling code but make the implementation misread
// or ignore the chained structure, so each value is checked here.
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PROFILE_INFO_KHR == 1000039007);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_CAPABILITIES_KHR == 1000039000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_ADD_INFO_KHR == 1000039002);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR == 1000039001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_GET_INFO_KHR == 1000039013);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_SESSION_PARAMETERS_FEEDBACK_INFO_KHR == 1000039014);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PICTURE_INFO_KHR == 1000039003);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_NALU_SLICE_SEGMENT_INFO_KHR == 1000039005);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_DPB_SLOT_INFO_KHR == 1000039004);
// Fixes the exact revision, not a minimum: a system header declaring a newer revision of the
// extension fails to compile here until the declarations have been compared and the number
// updated.
static_assert(VK_KHR_VIDEO_ENCODE_H265_SPEC_VERSION == 14);
static_assert(std::string_view(VK_KHR_VIDEO_ENCODE_H265_EXTENSION_NAME) == "VK_KHR_video_encode_h265");
