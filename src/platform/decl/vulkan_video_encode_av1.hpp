/*
 * Gives an application the AV1 encode vocabulary of Vulkan Video: plain data structures, enums and
 * constants, with no functions of its own. The Std structures describe AV1 syntax, and the Vulkan
 * structures carry pointers to them into the API: sequence data when session parameters are
 * created, picture data with an encode, reference data with a DPB slot. Profile, capabilities and
 * features serve the earlier step of finding out what a device can do. Two independent guards
 * decide which half is declared here, while the assertions at the end lie outside both and so also
 * check definitions that came from system headers. Member order and width are binary interface, so
 * an edit that moves a field stops the build.
 */
#pragma once
// Vulkan Video encode, AV1: the encode Std structures and the VK_KHR_video_encode_av1 extension
// (the common AV1 Std structures come from the AV1 decode declarations).
// Declared where the system headers lack the final definitions, pinned either way (see
// vulkan_video_encode.hpp).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vulkan/vulkan.h>

#include "platform/decl/vulkan_video_av1.hpp"
#include "platform/decl/vulkan_video_encode_queue.hpp"

#if !defined(VULKAN_VIDEO_CODEC_AV1STD_ENCODE_H_)

// Video Std versions pack the major number from bit 22 upwards, so 1.0.0 is 1 << 22 = 4194304. The
// name and version below identify the Std header when a video session is created.
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_API_VERSION_1_0_0 = 4194304;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_SPEC_VERSION = 4194304;
inline constexpr char VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_EXTENSION_NAME[] = "VK_STD_vulkan_video_codec_av1_encode";

struct StdVideoEncodeAV1DecoderModelInfo {
    // The three lengths are stored minus one, as in the AV1 bitstream: 9 here means that the
    // matching syntax element is 10 bits wide. A length of zero therefore cannot be expressed.
    uint8_t buffer_delay_length_minus_1;
    uint8_t buffer_removal_time_length_minus_1;
    uint8_t frame_presentation_time_length_minus_1;
    // Fills byte 3 explicitly so that the 32-bit tick count starts at offset 4 without hidden
    // padding.
    uint8_t reserved1;
    uint32_t num_units_in_decoding_tick;
};

// Two single bytes with alignment 1. Picture and reference information both point to this
// structure, so a layer identity is described the same way for the frame being coded and for the
// frames it refers to.
struct StdVideoEncodeAV1ExtensionHeader {
    uint8_t temporal_id;
    uint8_t spatial_id;
};

struct StdVideoEncodeAV1OperatingPointInfoFlags {
    uint32_t decoder_model_present_for_this_op : 1;
    uint32_t low_delay_mode_flag : 1;
    uint32_t initial_display_delay_present_for_this_op : 1;
    // Three flags and 29 reserved bits make exactly one 32-bit word. A new flag has to take its
    // bit from the reserved count, or the structure grows and shifts the fields that follow it in
    // its parent.
    uint32_t reserved : 29;
};

// Passed as an array through pStdOperatingPoints, so its size is also the array stride. The last
// member is one byte at offset 16, and three bytes of tail padding round the size up to 20;
// element 2 thus starts at byte 40.
struct StdVideoEncodeAV1OperatingPointInfo {
    StdVideoEncodeAV1OperatingPointInfoFlags flags;
    uint16_t operating_point_idc;
    uint8_t seq_level_idx;
    uint8_t seq_tier;
    uint32_t decoder_buffer_delay;
    uint32_t encoder_buffer_delay;
    uint8_t initial_display_delay_minus_1;
};

// Position matters more than name here: on the x86-64 ABIs bitfields fill from the lowest bit, so
// error_resilient_mode is 0x1 and show_frame, the 28th field, is 0x08000000. Swapping two fields
// keeps the size at 4 and passes the assertions below, yet sends the driver the wrong flags.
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
    // In AV1 syntax these depend on each other: loop filter deltas can be present only when
    // delta_q_present is set, and delta_lf_multi has meaning only when delta_lf_present is set.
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
    // The 29 flags above plus these 3 bits fill the 32-bit word.
    uint32_t reserved : 3;
};

// Scalars come first, packed by hand up to offset 80, then nine 8-byte pointers bring the size to
// 152. Copying the structure copies only the addresses, so what they point to must stay alive
// until the call that reads it has returned.
struct StdVideoEncodeAV1PictureInfo {
    StdVideoEncodeAV1PictureInfoFlags flags;
    StdVideoAV1FrameType frame_type;
    uint32_t frame_presentation_time;
    uint32_t current_frame_id;
    uint8_t order_hint;
    // An index into the seven references, not a slot number. AV1 reserves the value 7 for no
    // primary reference, in which case the probability contexts start from defaults; zero is a
    // real reference, so zero-filling does not mean none.
    uint8_t primary_ref_frame;
    // One bit for each of AV1's eight reference slots: 0x05 stores the coded frame in slots 0 and
    // 2, and 0 stores it nowhere.
    uint8_t refresh_frame_flags;
    // Used with use_superres. AV1 adds 9 to get the scaling denominator over a fixed numerator of
    // 8, so 7 gives 16 and the frame is coded at half its upscaled width.
    uint8_t coded_denom;
    // Stored minus one so that 16 bits cover 1 to 65536: a render width of 1920 is written as
    // 1919.
    uint16_t render_width_minus_1;
    uint16_t render_height_minus_1;
    StdVideoAV1InterpolationFilter interpolation_filter;
    StdVideoAV1TxMode TxMode;
    // Both resolutions are left shifts and not step sizes: a value of 2 makes the coded deltas
    // count in units of 4.
    uint8_t delta_q_res;
    uint8_t delta_lf_res;
    // Eight entries, one per reference slot, whereas ref_frame_idx below has seven, one per
    // reference name. A loop over one array must not take its bound from the other.
    uint8_t ref_order_hint[8];
    int8_t ref_frame_idx[7];
    // ref_frame_idx ends at byte 48, so these three bytes carry the layout to offset 52, where the
    // 32-bit array can start aligned.
    uint8_t reserved1[3];
    // Distance back to each reference's frame id, minus one. With current_frame_id 10, an entry of
    // 2 means a distance of 3 and so names the reference whose id is 7; the subtraction wraps at
    // the frame id width.
    uint32_t delta_frame_id_minus_1[7];
    const StdVideoAV1TileInfo* pTileInfo;
    const StdVideoAV1Quantization* pQuantization;
    const StdVideoAV1Segmentation* pSegmentation;
    const StdVideoAV1LoopFilter* pLoopFilter;
    const StdVideoAV1CDEF* pCDEF;
    const StdVideoAV1LoopRestoration* pLoopRestoration;
    const StdVideoAV1GlobalMotion* pGlobalMotion;
    const StdVideoEncodeAV1ExtensionHeader* pExtensionHeader;
    // No element count travels with this pointer in the structure. The array has to match the
    // operating points described in the sequence header, or the reader runs past its end.
    const uint32_t* pBufferRemovalTimes;
};

struct StdVideoEncodeAV1ReferenceInfoFlags {
    uint32_t disable_frame_end_update_cdf : 1;
    uint32_t segmentation_enabled : 1;
    uint32_t reserved : 30;
};

// Describes a frame already in the decoded picture buffer. RefFrameId, frame_type and OrderHint
// should repeat what was given when that frame was coded, since they tell the driver which picture
// the slot holds.
struct StdVideoEncodeAV1ReferenceInfo {
    StdVideoEncodeAV1ReferenceInfoFlags flags;
    uint32_t RefFrameId;
    StdVideoAV1FrameType frame_type;
    uint8_t OrderHint;
    // Pads bytes 13 to 15, which puts the pointer on its 8-byte boundary at offset 16.
    uint8_t reserved1[3];
    const StdVideoEncodeAV1ExtensionHeader* pExtensionHeader;
};

#endif  // !defined(VULKAN_VIDEO_CODEC_AV1STD_ENCODE_H_)

#if !defined(VK_KHR_video_encode_queue)

// Masks have the plain 32-bit type VkFlags, separate from the enums that name their bits.
// Combining unscoped enumerators with | gives an integer, which converts to these types without a
// cast but not back to the enum.
typedef VkFlags VkVideoEncodeAV1CapabilityFlagsKHR;
typedef VkFlags VkVideoEncodeAV1SuperblockSizeFlagsKHR;
typedef VkFlags VkVideoEncodeAV1StdFlagsKHR;

enum VkVideoEncodeAV1PredictionModeKHR {
    VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_INTRA_ONLY_KHR = 0,
    VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_SINGLE_REFERENCE_KHR = 1,
    VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_UNIDIRECTIONAL_COMPOUND_KHR = 2,
    VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_BIDIRECTIONAL_COMPOUND_KHR = 3,
    // Not a mode to pass. It makes the enum's value range reach 31 bits, so the type is stored in
    // 32 bits; the same holds for the matching last entry of each enum below.
    VK_VIDEO_ENCODE_A_V1_PREDICTION_MODE_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// Numbered differently from the prediction modes: bidirectional compound is mode 3 but the
// bipredictive group is 2. Choose the group explicitly instead of casting the mode.
enum VkVideoEncodeAV1RateControlGroupKHR {
    VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_INTRA_KHR = 0,
    VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_PREDICTIVE_KHR = 1,
    VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_BIPREDICTIVE_KHR = 2,
    VK_VIDEO_ENCODE_A_V1_RATE_CONTROL_GROUP_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// Powers of two, so support is tested with &: flags of 10 means bits 2 and 8, that is OBU
// extension headers and frame size override.
enum VkVideoEncodeAV1CapabilityFlagBitsKHR {
    VK_VIDEO_ENCODE_AV1_CAPABILITY_PER_RATE_CONTROL_GROUP_MIN_MAX_Q_INDEX_BIT_KHR = 1,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_GENERATE_OBU_EXTENSION_HEADER_BIT_KHR = 2,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_PRIMARY_REFERENCE_CDF_ONLY_BIT_KHR = 4,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_FRAME_SIZE_OVERRIDE_BIT_KHR = 8,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_MOTION_VECTOR_SCALING_BIT_KHR = 16,
    VK_VIDEO_ENCODE_AV1_CAPABILITY_COMPOUND_PREDICTION_INTRA_REFRESH_BIT_KHR = 32,
    VK_VIDEO_ENCODE_A_V1_CAPABILITY_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// These report which values of Std syntax elements an implementation can honour. The SET and UNSET
// parts of the names matter, as they tell which value of a flag the bit covers.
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

// A typed constant stands in for an enumerator because an enum defined elsewhere cannot be
// extended. 262144 is 1 << 18, a single bit, so it can be joined with other codec operations in a
// mask. The constant works in constant expressions, including case labels.
inline constexpr VkVideoCodecOperationFlagBitsKHR VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR =
    static_cast<VkVideoCodecOperationFlagBitsKHR>(262144);
// Extension values follow 1000000000 + (extension number - 1) * 1000 + offset, so 1000513005 is
// offset 5 of extension 514. The offsets do not follow the order of declaration here, so take each
// one by name.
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
inline constexpr uint32_t VK_KHR_VIDEO_ENCODE_AV1_SPEC_VERSION = 1;
inline constexpr char VK_KHR_VIDEO_ENCODE_AV1_EXTENSION_NAME[] = "VK_KHR_video_encode_av1";

// Chained to the general video profile. The same profile should be used for querying capabilities
// and for creating the session and its resources, since support is reported per profile.
struct VkVideoEncodeAV1ProfileInfoKHR {
    VkStructureType sType;
    const void* pNext;
    StdVideoAV1Profile stdProfile;
};

// Filled in by the driver, which is why pNext is not const. The caller sets sType and pNext before
// the query; sType takes 4 bytes and 4 bytes of padding follow it, so pNext lies at offset 8.
struct VkVideoEncodeAV1CapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    VkVideoEncodeAV1CapabilityFlagsKHR flags;
    StdVideoAV1Level maxLevel;
    VkExtent2D codedPictureAlignment;
    // Extents here count tiles, as columns and rows, while the two tile sizes below are in pixels.
    VkExtent2D maxTiles;
    VkExtent2D minTileSize;
    VkExtent2D maxTileSize;
    VkVideoEncodeAV1SuperblockSizeFlagsKHR superblockSizes;
    uint32_t maxSingleReferenceCount;
    // Bit 0 stands for LAST_FRAME, the first AV1 reference name, and bit 6 for ALTREF_FRAME. A
    // mask of 0x09 thus permits LAST_FRAME and GOLDEN_FRAME; the two compound masks use the same
    // numbering.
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
    // Bounds for constantQIndex and for rate control limits. AV1 quantizer indices run from 0 to
    // 255, but a device may report a narrower range.
    uint32_t minQIndex;
    uint32_t maxQIndex;
    VkBool32 prefersGopRemainingFrames;
    // Stronger than the preference above: when true, rate control that uses GOP structure has to
    // be given the remaining frame counts.
    VkBool32 requiresGopRemainingFrames;
    VkVideoEncodeAV1StdFlagsKHR stdSyntaxFlags;
};

struct VkVideoEncodeAV1SessionParametersCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoAV1SequenceHeader* pStdSequenceHeader;
    const StdVideoEncodeAV1DecoderModelInfo* pStdDecoderModelInfo;
    // Number of elements behind pStdOperatingPoints. Four padding bytes follow, so the pointer is
    // at offset 40 and not 36.
    uint32_t stdOperatingPointCount;
    const StdVideoEncodeAV1OperatingPointInfo* pStdOperatingPoints;
};

// Chained to the encode command's information. It adds the choices the driver needs to the AV1
// syntax in pStdPictureInfo, and the two must agree, for example on whether the frame is intra or
// uses references.
struct VkVideoEncodeAV1PictureInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoEncodeAV1PredictionModeKHR predictionMode;
    VkVideoEncodeAV1RateControlGroupKHR rateControlGroup;
    // Takes effect when rate control is disabled; otherwise the rate control chooses the
    // quantizer.
    uint32_t constantQIndex;
    const StdVideoEncodeAV1PictureInfo* pStdPictureInfo;
    // Indexed by reference name minus LAST_FRAME, giving the DPB slot that holds it. A negative
    // entry means the name is unused; 0 is a valid slot, so a zero-filled array claims slot 0
    // seven times. Set unused entries to -1.
    int32_t referenceNameSlotIndices[7];
    // Limits the primary reference to supplying probability contexts, not sample prediction. Like
    // the header switch below, it needs the matching capability bit, here 4, and 2 for the OBU
    // extension header.
    VkBool32 primaryReferenceCdfOnly;
    VkBool32 generateObuExtensionHeader;
};

// Chained to a reference slot's information, both for references being read and for the slot the
// new picture is set up in.
struct VkVideoEncodeAV1DpbSlotInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoEncodeAV1ReferenceInfo* pStdReferenceInfo;
};

// Works in both directions: chained to a feature query the driver writes videoEncodeAV1, and
// chained to device creation the application uses it to enable the feature. Hence the non-const
// pNext.
struct VkPhysicalDeviceVideoEncodeAV1FeaturesKHR {
    VkStructureType sType;
    void* pNext;
    VkBool32 videoEncodeAV1;
};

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
// Flag structures are checked for size and alignment alone, because offsetof cannot be applied to
// a bitfield.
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
static_assert(VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_API_VERSION_1_0_0 == 4194304);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_SPEC_VERSION == 4194304);
// Compared as string_view so that the characters are checked at compile time; comparing two
// character arrays with == would compare addresses.
static_assert(std::string_view(VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_EXTENSION_NAME) == "VK_STD_vulkan_video_codec_av1_encode");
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
// The jump from 24 to 32 is padding: constantQIndex ends at 28 and the pointer needs a multiple of
// 8.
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
// The value checks from here on catch a wrong number that the layout checks cannot see, since a
// changed enumerator leaves sizes and offsets as they were.
static_assert(VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR == 262144);
static_assert(VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_INTRA_ONLY_KHR == 0);
static_assert(VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_SINGLE_REFERENCE_KHR == 1);
static_assert(VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_UNIDIRECTIONAL_COMPOUND_KHR == 2);
static_assert(VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_BIDIRECTIONAL_COMPOUND_KHR == 3);
static_assert(VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_INTRA_KHR == 0);
static_assert(VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_PREDICTIVE_KHR == 1);
static_assert(VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_BIPREDICTIVE_KHR == 2);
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
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PROFILE_INFO_KHR == 1000513005);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_CAPABILITIES_KHR == 1000513000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR == 1000513001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PICTURE_INFO_KHR == 1000513002);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_DPB_SLOT_INFO_KHR == 1000513003);
static_assert(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_ENCODE_AV1_FEATURES_KHR == 1000513004);
static_assert(VK_KHR_VIDEO_ENCODE_AV1_SPEC_VERSION == 1);
static_assert(std::string_view(VK_KHR_VIDEO_ENCODE_AV1_EXTENSION_NAME) == "VK_KHR_video_encode_av1");
