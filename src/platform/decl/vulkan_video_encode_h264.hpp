/*
 * Supplies the C++ types and constants for describing an H.264 encode to Vulkan, then checks their
 * binary layout at compile time. The Std structures carry codec syntax: a picture info points to
 * reference lists, which point to their modification and marking operations, while a slice header
 * points to an optional weight table. The KHR structures wrap those Std structures by pointer and
 * start with sType and pNext so that they can join Vulkan's extension chains. The vulkan.h include
 * has to come before the two guard tests, because the macros they read come from it. The
 * assertions sit outside both guards and therefore apply to whichever set of definitions was
 * chosen.
 */
#pragma once
// Vulkan Video encode, H.264: the encode Std structures and the VK_KHR_video_encode_h264 extension.
// Declared where the system headers lack the final definitions, pinned either way (see
// vulkan_video_encode.hpp).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vulkan/vulkan.h>

#include "platform/decl/vulkan_video_encode_queue.hpp"

#if !defined(VULKAN_VIDEO_CODEC_H264STD_ENCODE_H_)

// 255 is the largest uint8_t value, so it fits an entry of the RefPicList0 and RefPicList1 arrays,
// where it marks a position that refers to no picture. A zero entry does not mean empty: it names
// DPB slot 0, so unused entries have to be filled with this value explicitly.
inline constexpr uint32_t STD_VIDEO_H264_NO_REFERENCE_PICTURE = 255;
// Video Std versions pack the major number from bit 22 upward, with minor and patch below it, so
// 1.0.0 is 1 << 22 = 4194304.
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_API_VERSION_1_0_0 = 4194304;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_SPEC_VERSION = 4194304;
// An inline constexpr array gives the name one address across the program, and it converts to
// const char* where Vulkan wants an extension name.
inline constexpr char VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_EXTENSION_NAME[] = "VK_STD_vulkan_video_codec_h264_encode";

// Unlike the other flag structures here, these members are whole 32-bit masks and not one-bit
// fields. Bit i belongs to entry i of the matching list, which is why 32 bits pair with the
// 32-entry arrays of the weight table. For example, luma_weight_l0_flag = 5 marks entries 0 and 2
// of list 0 as having explicit luma weights.
struct StdVideoEncodeH264WeightTableFlags {
    uint32_t luma_weight_l0_flag;
    uint32_t chroma_weight_l0_flag;
    uint32_t luma_weight_l1_flag;
    uint32_t chroma_weight_l1_flag;
};

// Explicit weighted prediction parameters for both reference lists, indexed by reference position.
// The second index of the chroma arrays selects the component, 0 for Cb and 1 for Cr.
struct StdVideoEncodeH264WeightTable {
    StdVideoEncodeH264WeightTableFlags flags;
    // The denominators are base-2 exponents: with a value of 5, a weight of 32 means a factor of
    // 1.0 and 48 means 1.5. With 7, a factor of 1.0 would need 128, which int8_t cannot hold;
    // H.264 expresses that case by clearing the entry's flag, which infers the default weight.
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

// The reserved field fills the word: 1 + 1 + 30 = 32 bits. A new flag must take its bit from
// reserved, or the structure grows and every later member of the slice header moves.
struct StdVideoEncodeH264SliceHeaderFlags {
    uint32_t direct_spatial_mv_pred_flag : 1;
    // Set when the slice states its own active reference counts in place of the defaults in the
    // picture parameter set.
    uint32_t num_ref_idx_active_override_flag : 1;
    uint32_t reserved : 30;
};

// Per-picture flags packed into one 32-bit word, 5 + 27 bits. In H.264 syntax,
// no_output_of_prior_pics_flag and long_term_reference_flag belong to IDR pictures, whereas
// adaptive_ref_pic_marking_mode_flag belongs to non-IDR reference pictures and announces explicit
// marking operations.
struct StdVideoEncodeH264PictureInfoFlags {
    uint32_t IdrPicFlag : 1;
    uint32_t is_reference : 1;
    uint32_t no_output_of_prior_pics_flag : 1;
    uint32_t long_term_reference_flag : 1;
    uint32_t adaptive_ref_pic_marking_mode_flag : 1;
    uint32_t reserved : 27;
};

// Tells whether the reference is long-term, which decides whether the long-term numbers in the
// reference info carry meaning.
struct StdVideoEncodeH264ReferenceInfoFlags {
    uint32_t used_for_long_term_reference : 1;
    uint32_t reserved : 31;
};

// Each flag announces that the default order of its list is changed by the modification operations
// given in the reference lists info.
struct StdVideoEncodeH264ReferenceListsInfoFlags {
    uint32_t ref_pic_list_modification_flag_l0 : 1;
    uint32_t ref_pic_list_modification_flag_l1 : 1;
    uint32_t reserved : 30;
};

// One step in reordering a reference list. The idc chooses which number applies: a short-term step
// uses the picture number difference, a long-term step uses long_term_pic_num.
struct StdVideoEncodeH264RefListModEntry {
    StdVideoH264ModificationOfPicNumsIdc modification_of_pic_nums_idc;
    // Stored minus one, so 0 means a distance of 1 and a distance of zero cannot be expressed. The
    // idc supplies the sign, as the value itself is an absolute difference.
    uint16_t abs_diff_pic_num_minus1;
    uint16_t long_term_pic_num;
};

// One memory management operation on the decoded picture buffer. The operation code decides which
// of the four numbers are read; for instance, turning a short-term picture into a long-term one
// needs both the picture number difference and the long-term frame index.
struct StdVideoEncodeH264RefPicMarkingEntry {
    StdVideoH264MemMgmtControlOp memory_management_control_operation;
    uint16_t difference_of_pic_nums_minus1;
    uint16_t long_term_pic_num;
    uint16_t long_term_frame_idx;
    // Stored plus one so that 0 can mean that no long-term frame indices are allowed; a value of 1
    // allows index 0 alone.
    uint16_t max_long_term_frame_idx_plus1;
};

// Gathers the reference lists of a picture together with the operations that reorder them and mark
// pictures. The three counts give the lengths of the three arrays at the end, in the same order.
// Those arrays are referenced and not embedded, so they must stay valid while Vulkan reads this
// structure.
struct StdVideoEncodeH264ReferenceListsInfo {
    StdVideoEncodeH264ReferenceListsInfoFlags flags;
    // Minus-one counts: 0 means one active entry, 3 means four. An empty list cannot be expressed
    // here, so its entries must say so through the no-reference value.
    uint8_t num_ref_idx_l0_active_minus1;
    uint8_t num_ref_idx_l1_active_minus1;
    // Entries are DPB slot indices, not frame numbers or picture order counts. The caller has to
    // map each reference picture to the slot it occupies.
    uint8_t RefPicList0[32];
    uint8_t RefPicList1[32];
    uint8_t refList0ModOpCount;
    uint8_t refList1ModOpCount;
    uint8_t refPicMarkingOpCount;
    // Spells out the seven bytes before the first pointer: the marking count ends at byte 73 and
    // the pointer needs a multiple of 8, which is 80.
    uint8_t reserved1[7];
    const StdVideoEncodeH264RefListModEntry* pRefList0ModOperations;
    const StdVideoEncodeH264RefListModEntry* pRefList1ModOperations;
    const StdVideoEncodeH264RefPicMarkingEntry* pRefPicMarkingOperations;
};

// Codec-level description of the picture being encoded. The two parameter set ids select an SPS
// and PPS that must already be in the session parameters object in use.
struct StdVideoEncodeH264PictureInfo {
    StdVideoEncodeH264PictureInfoFlags flags;
    uint8_t seq_parameter_set_id;
    uint8_t pic_parameter_set_id;
    // Tells consecutive IDR pictures apart; H.264 requires two IDR pictures in a row to carry
    // different values.
    uint16_t idr_pic_id;
    StdVideoH264PictureType primary_pic_type;
    // frame_num follows reference pictures in coding order, while PicOrderCnt gives output order
    // and is signed. With B pictures the two orders differ, so neither can be derived from the
    // other by position alone.
    uint32_t frame_num;
    int32_t PicOrderCnt;
    uint8_t temporal_id;
    // Three named bytes bring the offset from 21 to 24, where the pointer can be aligned on 8.
    uint8_t reserved1[3];
    const StdVideoEncodeH264ReferenceListsInfo* pRefLists;
};

// Describes a picture held in a DPB slot, as opposed to the picture info, which describes the one
// being coded. FrameNum and PicOrderCnt should repeat the values that picture was encoded with, or
// the encoder and the decoder will disagree about which reference is meant.
struct StdVideoEncodeH264ReferenceInfo {
    StdVideoEncodeH264ReferenceInfoFlags flags;
    StdVideoH264PictureType primary_pic_type;
    uint32_t FrameNum;
    int32_t PicOrderCnt;
    uint16_t long_term_pic_num;
    uint16_t long_term_frame_idx;
    uint8_t temporal_id;
};

// Slice-level syntax, reached through the slice entry of the KHR picture info. Slices of one
// picture can each point to their own header.
struct StdVideoEncodeH264SliceHeader {
    StdVideoEncodeH264SliceHeaderFlags flags;
    // A macroblock address in raster order for a progressive frame. At a width of 1920 there are
    // 120 macroblocks per row, so a slice starting on the second row has the value 120.
    uint32_t first_mb_in_slice;
    StdVideoH264SliceType slice_type;
    // Both deblocking offsets are stored halved: -3 stands for a filter offset of -6. Passing the
    // full offset would double its effect.
    int8_t slice_alpha_c0_offset_div2;
    int8_t slice_beta_offset_div2;
    // Added to the picture's initial QP: with pic_init_qp_minus26 at 0 and a delta of 4, the slice
    // starts at QP 26 + 0 + 4 = 30.
    int8_t slice_qp_delta;
    uint8_t reserved1;
    StdVideoH264CabacInitIdc cabac_init_idc;
    StdVideoH264DisableDeblockingFilterIdc disable_deblocking_filter_idc;
    // Matters for slices using explicit weighted prediction, and can be null otherwise.
    const StdVideoEncodeH264WeightTable* pWeightTable;
};

#endif  // !defined(VULKAN_VIDEO_CODEC_H264STD_ENCODE_H_)

#if !defined(VK_KHR_video_encode_queue)

// The guard around this block tests the encode queue macro, not an H.264 one. A header set that
// defines that macro must therefore bring the H.264 names too, or the assertions below do not
// compile. Masks are held in these integer typedefs, since a combination of bits is not itself a
// named enumerator.
typedef VkFlags VkVideoEncodeH264CapabilityFlagsKHR;
typedef VkFlags VkVideoEncodeH264StdFlagsKHR;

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
    // Listed before the 512 bit although its value is higher. Every value is written out, so the
    // order of the lines has no effect.
    VK_VIDEO_ENCODE_H264_CAPABILITY_B_PICTURE_INTRA_REFRESH_BIT_KHR = 1024,
    VK_VIDEO_ENCODE_H264_CAPABILITY_MB_QP_DIFF_WRAPAROUND_BIT_KHR = 512,
    // Widens the enum's range to 31 bits, so it has a 32-bit representation and combinations of
    // the bits above remain representable.
    VK_VIDEO_ENCODE_H264_CAPABILITY_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// Reports which values of H.264 syntax elements an implementation can honour. Names ending in SET
// or UNSET each cover one value of a flag, so support for both values takes both bits: entropy
// coding with UNSET and SET is 2048 | 4096 = 6144, meaning CAVLC and CABAC are each available.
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
    // Jumps from 131072, bit 17, to 524288, bit 19; bit 18 has no name here. Values in this enum
    // cannot be derived by doubling the previous line.
    VK_VIDEO_ENCODE_H264_STD_SLICE_QP_DELTA_BIT_KHR = 524288,
    VK_VIDEO_ENCODE_H264_STD_DIFFERENT_SLICE_QP_DELTA_BIT_KHR = 1048576,
    VK_VIDEO_ENCODE_H264_STD_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// An enum that is already complete cannot receive new enumerators, so this value and the structure
// types below are typed constants made by a cast. They can be used wherever the enum type is
// expected, including constant expressions.
inline constexpr VkVideoCodecOperationFlagBitsKHR VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR =
    static_cast<VkVideoCodecOperationFlagBitsKHR>(65536);
// Vulkan numbers extension structure types as 1000000000 plus 1000 per extension block plus an
// offset. These share the block 1000038000, with offset 7 here. The offsets are neither contiguous
// nor in declaration order, so each must be copied exactly: a wrong sType makes the driver misread
// the structure.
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
inline constexpr uint32_t VK_KHR_VIDEO_ENCODE_H264_SPEC_VERSION = 14;
inline constexpr char VK_KHR_VIDEO_ENCODE_H264_EXTENSION_NAME[] = "VK_KHR_video_encode_h264";

// Selects the H.264 profile. It is chained to the general video profile, and the same profile has
// to be given when querying capabilities and when creating the session and its resources.
struct VkVideoEncodeH264ProfileInfoKHR {
    VkStructureType sType;
    const void* pNext;
    StdVideoH264ProfileIdc stdProfileIdc;
};

// Filled in by the implementation during a capability query, hence the non-const pNext. The caller
// sets sType and pNext beforehand, because the driver uses them to recognise the structure in the
// chain.
struct VkVideoEncodeH264CapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    VkVideoEncodeH264CapabilityFlagsKHR flags;
    StdVideoH264LevelIdc maxLevelIdc;
    uint32_t maxSliceCount;
    // List 0 limits are separate for P and B pictures, so a reference count accepted for one may
    // be too high for the other. Zero here means P pictures are not supported.
    uint32_t maxPPictureL0ReferenceCount;
    uint32_t maxBPictureL0ReferenceCount;
    uint32_t maxL1ReferenceCount;
    uint32_t maxTemporalLayerCount;
    VkBool32 expectDyadicTemporalLayerPattern;
    // The QP bounds are signed, as is constantQp in the slice entry, so a range check can compare
    // them without mixing signed and unsigned values.
    int32_t minQp;
    int32_t maxQp;
    VkBool32 prefersGopRemainingFrames;
    VkBool32 requiresGopRemainingFrames;
    VkVideoEncodeH264StdFlagsKHR stdSyntaxFlags;
};

// Parameter sets to store in a session parameters object, either at creation or in a later update.
// Each count gives the length of the array that follows it.
struct VkVideoEncodeH264SessionParametersAddInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t stdSPSCount;
    const StdVideoH264SequenceParameterSet* pStdSPSs;
    uint32_t stdPPSCount;
    const StdVideoH264PictureParameterSet* pStdPPSs;
};

// The two maxima fix the object's capacity when it is created, and sets added later count against
// them. Reserve room for later additions here, as the capacity cannot be raised afterwards.
struct VkVideoEncodeH264SessionParametersCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t maxStdSPSCount;
    uint32_t maxStdPPSCount;
    // Optional initial contents; null creates the object without H.264 parameter sets.
    const VkVideoEncodeH264SessionParametersAddInfoKHR* pParametersAddInfo;
};

// Asks for encoded parameter sets from a session parameters object. The two booleans choose what
// is written, and both may be set to obtain SPS and PPS in one request.
struct VkVideoEncodeH264SessionParametersGetInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkBool32 writeStdSPS;
    VkBool32 writeStdPPS;
    uint32_t stdSPSId;
    // A PPS is identified by its SPS id and PPS id together, so stdSPSId still has to be right
    // when a PPS alone is requested.
    uint32_t stdPPSId;
};

// Returned along with the encoded parameter sets, so pNext is non-const. A true value means the
// implementation changed parameters of that kind; the stream then has to use the retrieved bytes,
// as headers built from the original values would not match the coded slices.
struct VkVideoEncodeH264SessionParametersFeedbackInfoKHR {
    VkStructureType sType;
    void* pNext;
    VkBool32 hasStdSPSOverrides;
    VkBool32 hasStdPPSOverrides;
};

// One slice of the picture: its QP and its header syntax.
struct VkVideoEncodeH264NaluSliceInfoKHR {
    VkStructureType sType;
    const void* pNext;
    // Takes effect when rate control is disabled; under an active rate control mode the
    // implementation chooses the QP.
    int32_t constantQp;
    const StdVideoEncodeH264SliceHeader* pStdSliceHeader;
};

// H.264 part of an encode command, chained to the general encode info. It joins the picture-level
// syntax with an array of naluSliceEntryCount slice entries, which must stay within maxSliceCount.
struct VkVideoEncodeH264PictureInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint32_t naluSliceEntryCount;
    const VkVideoEncodeH264NaluSliceInfoKHR* pNaluSliceEntries;
    const StdVideoEncodeH264PictureInfo* pStdPictureInfo;
    // Requests prefix NAL units before the slices and needs the GENERATE_PREFIX_NALU capability
    // bit.
    VkBool32 generatePrefixNalu;
};

// Chained to a reference slot to attach H.264 details to it. The slot index is in the structure it
// extends, so this one carries just the codec data.
struct VkVideoEncodeH264DpbSlotInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoEncodeH264ReferenceInfo* pStdReferenceInfo;
};

#endif  // !defined(VK_KHR_video_encode_queue)

// The layout of the Khronos headers, Windows x64 and Linux x86_64 alike.
static_assert(sizeof(StdVideoEncodeH264WeightTableFlags) == 16);
// Size alone would not catch two swapped members of equal width, so alignment and member offsets
// are checked as well. A mismatch stops the build instead of letting the driver read wrong fields
// at run time.
static_assert(alignof(StdVideoEncodeH264WeightTableFlags) == 4);
static_assert(offsetof(StdVideoEncodeH264WeightTableFlags, luma_weight_l0_flag) == 0);
static_assert(offsetof(StdVideoEncodeH264WeightTableFlags, chroma_weight_l0_flag) == 4);
static_assert(offsetof(StdVideoEncodeH264WeightTableFlags, luma_weight_l1_flag) == 8);
static_assert(offsetof(StdVideoEncodeH264WeightTableFlags, chroma_weight_l1_flag) == 12);
// The flags take 16 bytes, the exponents 2 and the arrays 384, which makes 402. Alignment of 4
// rounds that up to 404, leaving two bytes of tail padding.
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
// offsetof cannot be applied to bit-fields, so the packed flag structures are checked by size and
// alignment alone. The order of their bits is not covered, and reordering those fields would still
// compile.
static_assert(sizeof(StdVideoEncodeH264SliceHeaderFlags) == 4);
static_assert(alignof(StdVideoEncodeH264SliceHeaderFlags) == 4);
static_assert(sizeof(StdVideoEncodeH264PictureInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH264PictureInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeH264ReferenceInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH264ReferenceInfoFlags) == 4);
static_assert(sizeof(StdVideoEncodeH264ReferenceListsInfoFlags) == 4);
static_assert(alignof(StdVideoEncodeH264ReferenceListsInfoFlags) == 4);
// The size of 8 also confirms that the idc enum occupies 4 bytes, since the two uint16_t members
// account for the other 4.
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
// Members end at byte 21 and the size rounds up to 24. These three tail bytes have no reserved
// member, unlike the gaps before pointers in the other Std structures.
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
static_assert(STD_VIDEO_H264_NO_REFERENCE_PICTURE == 255);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_API_VERSION_1_0_0 == 4194304);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_SPEC_VERSION == 4194304);
// Wrapping the name in string_view compares characters at compile time, where a bare == would
// compare addresses. It works whether the name is an array, as here, or a string literal macro.
static_assert(std::string_view(VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_EXTENSION_NAME) == "VK_STD_vulkan_video_codec_h264_encode");
static_assert(sizeof(VkVideoEncodeH264ProfileInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeH264ProfileInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeH264ProfileInfoKHR, sType) == 0);
// sType takes 4 bytes and the pointer needs a multiple of 8, so bytes 4 to 7 are padding. The
// other KHR structures begin the same way, which lets a driver walk a chain before knowing each
// structure's type.
static_assert(offsetof(VkVideoEncodeH264ProfileInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeH264ProfileInfoKHR, stdProfileIdc) == 16);
// Thirteen 4-byte members follow the 16-byte start, ending at 68; pointer alignment brings the
// size to 72.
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
// Each 4-byte count is followed by 4 bytes of padding before its pointer, so the members fall at
// 16, 24, 32 and 40. Grouping the two counts together would shrink the structure and break the
// match.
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
// Constants are checked by value too, because a wrong bit would compile and then request or report
// a different feature.
static_assert(VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR == 65536);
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
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PROFILE_INFO_KHR == 1000038007);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_CAPABILITIES_KHR == 1000038000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_ADD_INFO_KHR == 1000038002);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR == 1000038001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_GET_INFO_KHR == 1000038012);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_SESSION_PARAMETERS_FEEDBACK_INFO_KHR == 1000038013);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PICTURE_INFO_KHR == 1000038003);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_NALU_SLICE_INFO_KHR == 1000038005);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_DPB_SLOT_INFO_KHR == 1000038004);
// Demands this exact revision: a header that reports another number stops the build here, even
// when its layouts still match.
static_assert(VK_KHR_VIDEO_ENCODE_H264_SPEC_VERSION == 14);
static_assert(std::string_view(VK_KHR_VIDEO_ENCODE_H264_EXTENSION_NAME) == "VK_KHR_video_encode_h264");
