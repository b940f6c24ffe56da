/*
 * Provides the data types through which an application hands parsed AV1 headers to a Vulkan video
 * decoder. A profile and its capabilities come first, then session parameters carrying the
 * sequence header, then a picture info for each decoded frame and a slot info for each reference
 * picture. Three blocks, each behind its own guard, fill in whatever the Vulkan header included
 * above them did not define, so a system may supply some blocks and not others. The assertions at
 * the end sit outside the guards and check whichever definitions won. There is no run-time code
 * here.
 */
#pragma once
// Vulkan Video AV1 decode: the VK_KHR_video_decode_av1 extension and the AV1 Std structures it
// carries (sequence header, colour config, timing, tile info, quantisation, segmentation, loop
// filter, CDEF, loop restoration, global motion, film grain, picture and reference info).
// Debian 12's Vulkan headers (1.3.239) predate them, so they are declared here from the Khronos
// registry's definitions; a system header that has them wins, and every structure, value and
// name is pinned below to the binary-interface facts either way (bitfields by a unit test).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vulkan/vulkan.h>

#if !defined(VULKAN_VIDEO_CODEC_AV1STD_H_)

// In this fallback the constants are typed variables, while the Khronos headers use macros. Code
// must therefore not test these names with #ifdef, because that would give different answers
// depending on which definitions are in use.
inline constexpr uint32_t STD_VIDEO_AV1_NUM_REF_FRAMES = 8;
// A frame names up to seven references, chosen from the eight stored frames counted by
// STD_VIDEO_AV1_NUM_REF_FRAMES. The total of eight on the next line adds the intra frame entry at
// index 0, so arrays indexed by reference name need eight elements, not seven.
inline constexpr uint32_t STD_VIDEO_AV1_REFS_PER_FRAME = 7;
inline constexpr uint32_t STD_VIDEO_AV1_TOTAL_REFS_PER_FRAME = 8;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_TILE_COLS = 64;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_TILE_ROWS = 64;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_SEGMENTS = 8;
inline constexpr uint32_t STD_VIDEO_AV1_SEG_LVL_MAX = 8;
// Real values of primary_ref_frame are 0 to 6, an index into the seven references, so 7 is the
// first value that cannot name one and means that no earlier frame's state is inherited.
inline constexpr uint32_t STD_VIDEO_AV1_PRIMARY_REF_NONE = 7;
// The sequence-level field has three states: 0 and 1 fix the choice for the whole sequence, and 2
// leaves it to each frame. It must not be handled as a boolean, and the same holds for the screen
// content constant below.
inline constexpr uint32_t STD_VIDEO_AV1_SELECT_INTEGER_MV = 2;
inline constexpr uint32_t STD_VIDEO_AV1_SELECT_SCREEN_CONTENT_TOOLS = 2;
inline constexpr uint32_t STD_VIDEO_AV1_SKIP_MODE_FRAMES = 2;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_LOOP_FILTER_STRENGTHS = 4;
inline constexpr uint32_t STD_VIDEO_AV1_LOOP_FILTER_ADJUSTMENTS = 2;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_CDEF_FILTER_STRENGTHS = 8;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_NUM_PLANES = 3;
inline constexpr uint32_t STD_VIDEO_AV1_GLOBAL_MOTION_PARAMS = 6;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_NUM_Y_POINTS = 14;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_NUM_CB_POINTS = 10;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_NUM_CR_POINTS = 10;
// The count follows from the largest autoregression lag, 3: three rows above of seven samples
// each, plus three samples to the left, gives 3 * 7 + 3 = 24. Chroma has one more coefficient for
// the co-located luma sample, hence 25 on the next line.
inline constexpr uint32_t STD_VIDEO_AV1_MAX_NUM_POS_LUMA = 24;
inline constexpr uint32_t STD_VIDEO_AV1_MAX_NUM_POS_CHROMA = 25;

// The large INVALID value makes the compiler choose an underlying type of at least 32 bits, which
// keeps the enum four bytes wide inside the structures that embed it. The other enums here use the
// same device, so removing that enumerator could alter a layout.
enum StdVideoAV1Profile {
    STD_VIDEO_AV1_PROFILE_MAIN = 0x0,
    STD_VIDEO_AV1_PROFILE_HIGH = 0x1,
    STD_VIDEO_AV1_PROFILE_PROFESSIONAL = 0x2,
    STD_VIDEO_AV1_PROFILE_INVALID = 0x7FFFFFFF,
};

// Values run in steps of four for each major level, so the number is (major - 2) * 4 + minor:
// level 5.1 gives 3 * 4 + 1 = 13, which is 0xD. Because they rise with the level, a stream's level
// can be compared with maxLevel directly, provided INVALID is excluded first.
enum StdVideoAV1Level {
    STD_VIDEO_AV1_LEVEL_2_0 = 0x0,
    STD_VIDEO_AV1_LEVEL_2_1 = 0x1,
    STD_VIDEO_AV1_LEVEL_2_2 = 0x2,
    STD_VIDEO_AV1_LEVEL_2_3 = 0x3,
    STD_VIDEO_AV1_LEVEL_3_0 = 0x4,
    STD_VIDEO_AV1_LEVEL_3_1 = 0x5,
    STD_VIDEO_AV1_LEVEL_3_2 = 0x6,
    STD_VIDEO_AV1_LEVEL_3_3 = 0x7,
    STD_VIDEO_AV1_LEVEL_4_0 = 0x8,
    STD_VIDEO_AV1_LEVEL_4_1 = 0x9,
    STD_VIDEO_AV1_LEVEL_4_2 = 0xA,
    STD_VIDEO_AV1_LEVEL_4_3 = 0xB,
    STD_VIDEO_AV1_LEVEL_5_0 = 0xC,
    STD_VIDEO_AV1_LEVEL_5_1 = 0xD,
    STD_VIDEO_AV1_LEVEL_5_2 = 0xE,
    STD_VIDEO_AV1_LEVEL_5_3 = 0xF,
    STD_VIDEO_AV1_LEVEL_6_0 = 0x10,
    STD_VIDEO_AV1_LEVEL_6_1 = 0x11,
    STD_VIDEO_AV1_LEVEL_6_2 = 0x12,
    STD_VIDEO_AV1_LEVEL_6_3 = 0x13,
    STD_VIDEO_AV1_LEVEL_7_0 = 0x14,
    STD_VIDEO_AV1_LEVEL_7_1 = 0x15,
    STD_VIDEO_AV1_LEVEL_7_2 = 0x16,
    STD_VIDEO_AV1_LEVEL_7_3 = 0x17,
    STD_VIDEO_AV1_LEVEL_INVALID = 0x7FFFFFFF,
};

// The numbers are the code points carried in the bitstream, so a parsed value can be cast without
// a lookup table. They are not contiguous: 3 is missing and the list jumps from 0xC to 0x16, so a
// range check alone does not prove that a value has a name.
enum StdVideoAV1ColorPrimaries {
    STD_VIDEO_AV1_COLOR_PRIMARIES_BT_709 = 0x1,
    STD_VIDEO_AV1_COLOR_PRIMARIES_UNSPECIFIED = 0x2,
    STD_VIDEO_AV1_COLOR_PRIMARIES_BT_470_M = 0x4,
    STD_VIDEO_AV1_COLOR_PRIMARIES_BT_470_B_G = 0x5,
    STD_VIDEO_AV1_COLOR_PRIMARIES_BT_601 = 0x6,
    STD_VIDEO_AV1_COLOR_PRIMARIES_SMPTE_240 = 0x7,
    STD_VIDEO_AV1_COLOR_PRIMARIES_GENERIC_FILM = 0x8,
    STD_VIDEO_AV1_COLOR_PRIMARIES_BT_2020 = 0x9,
    STD_VIDEO_AV1_COLOR_PRIMARIES_XYZ = 0xA,
    STD_VIDEO_AV1_COLOR_PRIMARIES_SMPTE_431 = 0xB,
    STD_VIDEO_AV1_COLOR_PRIMARIES_SMPTE_432 = 0xC,
    STD_VIDEO_AV1_COLOR_PRIMARIES_EBU_3213 = 0x16,
    STD_VIDEO_AV1_COLOR_PRIMARIES_INVALID = 0x7FFFFFFF,
    // This is a second name for value 2. A switch that lists both this and
    // STD_VIDEO_AV1_COLOR_PRIMARIES_UNSPECIFIED as cases does not compile, because the labels are
    // duplicates.
    STD_VIDEO_AV1_COLOR_PRIMARIES_BT_UNSPECIFIED = 0x2,
};

// Reserved code points 0 and 3 have names here, unlike the gaps in the colour primaries, so a
// named value is not necessarily one that a player can interpret. Unspecified is 2, not 0, which
// means a zeroed structure holds a reserved value rather than "unknown".
enum StdVideoAV1TransferCharacteristics {
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_RESERVED_0 = 0x0,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_709 = 0x1,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_UNSPECIFIED = 0x2,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_RESERVED_3 = 0x3,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_470_M = 0x4,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_470_B_G = 0x5,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_601 = 0x6,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_SMPTE_240 = 0x7,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_LINEAR = 0x8,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_LOG_100 = 0x9,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_LOG_100_SQRT10 = 0xA,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_IEC_61966 = 0xB,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_1361 = 0xC,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_SRGB = 0xD,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_2020_10_BIT = 0xE,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_2020_12_BIT = 0xF,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_SMPTE_2084 = 0x10,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_SMPTE_428 = 0x11,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_HLG = 0x12,
    STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_INVALID = 0x7FFFFFFF,
};

// Zero means identity, where the planes carry RGB-like data without a YUV transform, so leaving
// the field zeroed is a real statement about the picture. A stream without a colour description
// needs UNSPECIFIED, 2, written explicitly.
enum StdVideoAV1MatrixCoefficients {
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_IDENTITY = 0x0,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_709 = 0x1,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_UNSPECIFIED = 0x2,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_RESERVED_3 = 0x3,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_FCC = 0x4,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_470_B_G = 0x5,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_601 = 0x6,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_SMPTE_240 = 0x7,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_SMPTE_YCGCO = 0x8,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_2020_NCL = 0x9,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_2020_CL = 0xA,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_SMPTE_2085 = 0xB,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_CHROMAT_NCL = 0xC,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_CHROMAT_CL = 0xD,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_ICTCP = 0xE,
    STD_VIDEO_AV1_MATRIX_COEFFICIENTS_INVALID = 0x7FFFFFFF,
};

enum StdVideoAV1ChromaSamplePosition {
    STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_UNKNOWN = 0x0,
    STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_VERTICAL = 0x1,
    STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_COLOCATED = 0x2,
    STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_RESERVED = 0x3,
    STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_INVALID = 0x7FFFFFFF,
};

// This numbering differs from the raw lr_type syntax element, in which 1 means switchable, 2
// Wiener and 3 self-guided. A parser has to remap before filling the structure: a raw 1 becomes 3
// here, a raw 2 becomes 1 and a raw 3 becomes 2.
enum StdVideoAV1FrameRestorationType {
    STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_NONE = 0x0,
    STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_WIENER = 0x1,
    STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_SGRPROJ = 0x2,
    STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_SWITCHABLE = 0x3,
    STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_INVALID = 0x7FFFFFFF,
};

// A key frame is 0, so a zero-initialised picture info claims to be a key frame until frame_type
// is set. Both KEY and INTRA_ONLY frames are coded without inter prediction, so a test for KEY
// alone does not find all intra frames.
enum StdVideoAV1FrameType {
    STD_VIDEO_AV1_FRAME_TYPE_KEY = 0x0,
    STD_VIDEO_AV1_FRAME_TYPE_INTER = 0x1,
    STD_VIDEO_AV1_FRAME_TYPE_INTRA_ONLY = 0x2,
    STD_VIDEO_AV1_FRAME_TYPE_SWITCH = 0x3,
    STD_VIDEO_AV1_FRAME_TYPE_INVALID = 0x7FFFFFFF,
};

// The first four values name one filter for the whole frame, while SWITCHABLE lets blocks choose
// their own. SWITCHABLE goes with is_filter_switchable in the picture flags, so the two fields
// should tell the same story.
enum StdVideoAV1InterpolationFilter {
    STD_VIDEO_AV1_INTERPOLATION_FILTER_EIGHTTAP = 0x0,
    STD_VIDEO_AV1_INTERPOLATION_FILTER_EIGHTTAP_SMOOTH = 0x1,
    STD_VIDEO_AV1_INTERPOLATION_FILTER_EIGHTTAP_SHARP = 0x2,
    STD_VIDEO_AV1_INTERPOLATION_FILTER_BILINEAR = 0x3,
    STD_VIDEO_AV1_INTERPOLATION_FILTER_SWITCHABLE = 0x4,
    STD_VIDEO_AV1_INTERPOLATION_FILTER_INVALID = 0x7FFFFFFF,
};

enum StdVideoAV1TxMode {
    STD_VIDEO_AV1_TX_MODE_ONLY_4X4 = 0x0,
    STD_VIDEO_AV1_TX_MODE_LARGEST = 0x1,
    STD_VIDEO_AV1_TX_MODE_SELECT = 0x2,
    STD_VIDEO_AV1_TX_MODE_INVALID = 0x7FFFFFFF,
};

// The names start at 1 for real references, because 0 stands for intra prediction. An array of
// seven that leaves out the intra entry is indexed by name minus one: LAST_FRAME is element 0 and
// ALTREF_FRAME is element 6.
enum StdVideoAV1ReferenceName {
    STD_VIDEO_AV1_REFERENCE_NAME_INTRA_FRAME = 0x0,
    STD_VIDEO_AV1_REFERENCE_NAME_LAST_FRAME = 0x1,
    STD_VIDEO_AV1_REFERENCE_NAME_LAST2_FRAME = 0x2,
    STD_VIDEO_AV1_REFERENCE_NAME_LAST3_FRAME = 0x3,
    STD_VIDEO_AV1_REFERENCE_NAME_GOLDEN_FRAME = 0x4,
    STD_VIDEO_AV1_REFERENCE_NAME_BWDREF_FRAME = 0x5,
    STD_VIDEO_AV1_REFERENCE_NAME_ALTREF2_FRAME = 0x6,
    STD_VIDEO_AV1_REFERENCE_NAME_ALTREF_FRAME = 0x7,
    STD_VIDEO_AV1_REFERENCE_NAME_INVALID = 0x7FFFFFFF,
};

// The named bits and the reserved field add up to exactly 32, here 4 + 28. Bits are assigned in
// declaration order from the least significant end on the supported x64 ABIs, so inserting or
// reordering a field changes the meaning of every later bit while the size stays 4. A new flag has
// to be taken out of reserved.
struct StdVideoAV1ColorConfigFlags {
    uint32_t mono_chrome : 1;
    uint32_t color_range : 1;
    uint32_t separate_uv_delta_q : 1;
    uint32_t color_description_present_flag : 1;
    uint32_t reserved : 28;
};

// Four single bytes follow the flags so that the first enum lands on offset 8 without hidden
// padding. Subsampling is given per axis: 1 and 1 is 4:2:0, 1 and 0 is 4:2:2, and 0 and 0 is
// 4:4:4.
struct StdVideoAV1ColorConfig {
    StdVideoAV1ColorConfigFlags flags;
    uint8_t BitDepth;
    uint8_t subsampling_x;
    uint8_t subsampling_y;
    uint8_t reserved1;
    StdVideoAV1ColorPrimaries color_primaries;
    StdVideoAV1TransferCharacteristics transfer_characteristics;
    StdVideoAV1MatrixCoefficients matrix_coefficients;
    StdVideoAV1ChromaSamplePosition chroma_sample_position;
};

struct StdVideoAV1TimingInfoFlags {
    uint32_t equal_picture_interval : 1;
    uint32_t reserved : 31;
};

// The display rate is time_scale divided by num_units_in_display_tick, and then by the ticks per
// picture. With 60000, 1001 and a stored minus-one value of 0, that is 60000 / 1001 / 1, about
// 59.94 pictures per second.
struct StdVideoAV1TimingInfo {
    StdVideoAV1TimingInfoFlags flags;
    uint32_t num_units_in_display_tick;
    uint32_t time_scale;
    // This has meaning when equal_picture_interval is set. Being stored minus one, 0 stands for
    // one tick per picture, so a zero here is not a sign that the value is absent.
    uint32_t num_ticks_per_picture_minus_1;
};

struct StdVideoAV1LoopFilterFlags {
    uint32_t loop_filter_delta_enabled : 1;
    uint32_t loop_filter_delta_update : 1;
    uint32_t reserved : 30;
};

// The fields end at byte 21 and the structure is padded to 24, because the flags word requires
// four-byte alignment. Comparing two copies with memcmp could see differences in those three
// padding bytes, so compare fields or zero the storage first.
struct StdVideoAV1LoopFilter {
    StdVideoAV1LoopFilterFlags flags;
    // Two entries are for luma, one for vertical and one for horizontal edges, followed by one
    // each for U and V.
    uint8_t loop_filter_level[4];
    uint8_t loop_filter_sharpness;
    // This is a bit mask rather than a boolean: bit i says that loop_filter_ref_deltas[i] was
    // updated, so eight deltas fill the byte exactly. Updating entries 0 and 4 gives 0x11. The
    // mode mask below works the same way with two bits.
    uint8_t update_ref_delta;
    int8_t loop_filter_ref_deltas[8];
    uint8_t update_mode_delta;
    int8_t loop_filter_mode_deltas[2];
};

struct StdVideoAV1QuantizationFlags {
    uint32_t using_qmatrix : 1;
    uint32_t diff_uv_delta : 1;
    uint32_t reserved : 30;
};

// There is no delta for luma AC because base_q_idx is itself the luma AC index, and the other five
// coefficients are given as signed offsets from it. Storing a delta in an unsigned variable on the
// way here would lose negative values, such as -3 turning into 253.
struct StdVideoAV1Quantization {
    StdVideoAV1QuantizationFlags flags;
    uint8_t base_q_idx;
    int8_t DeltaQYDc;
    int8_t DeltaQUDc;
    int8_t DeltaQUAc;
    int8_t DeltaQVDc;
    int8_t DeltaQVAc;
    // The three matrix levels matter when using_qmatrix is set. Level 0 is a valid choice, so the
    // flag, not a nonzero level, says whether matrices are in use.
    uint8_t qm_y;
    uint8_t qm_u;
    uint8_t qm_v;
};

// The first index is the segment and the second the feature. Each FeatureEnabled byte is a mask
// with one bit per feature, so features 0 and 6 of a segment give 0x41. The data is 16 bits wide
// because a quantiser offset can reach -255 to 255, which does not fit a signed byte. The size is
// 8 + 8 * 8 * 2 = 136.
struct StdVideoAV1Segmentation {
    uint8_t FeatureEnabled[8];
    int16_t FeatureData[8][8];
};

struct StdVideoAV1TileInfoFlags {
    uint32_t uniform_tile_spacing_flag : 1;
    uint32_t reserved : 31;
};

// Holds pointers to arrays owned by the caller, which must stay alive until the Vulkan call that
// receives them returns. No lengths are stored next to the pointers: TileCols governs the column
// arrays and TileRows the row arrays.
struct StdVideoAV1TileInfo {
    StdVideoAV1TileInfoFlags flags;
    uint8_t TileCols;
    uint8_t TileRows;
    uint16_t context_update_tile_id;
    uint8_t tile_size_bytes_minus_1;
    // Seven bytes bring the offset from 9 to 16, where the first pointer must be aligned. Spelling
    // the gap out lets it be zeroed as an ordinary member.
    uint8_t reserved1[7];
    const uint16_t* pMiColStarts;
    const uint16_t* pMiRowStarts;
    // Widths count superblocks and are stored minus one, so a tile 16 superblocks wide is written
    // as 15. The start arrays above use mode info units instead, so the two kinds of value cannot
    // be mixed.
    const uint16_t* pWidthInSbsMinus1;
    const uint16_t* pHeightInSbsMinus1;
};

// With byte members alone there is no padding and the alignment is 1: 2 + 4 * 8 = 34 bytes. The
// number of strength entries in use is 1 << cdef_bits, so cdef_bits 0 uses one entry and 3 uses
// all eight.
struct StdVideoAV1CDEF {
    // The offset is part of the stored value: a damping of 3 is written as 0 and a damping of 6 as
    // 3.
    uint8_t cdef_damping_minus_3;
    uint8_t cdef_bits;
    uint8_t cdef_y_pri_strength[8];
    uint8_t cdef_y_sec_strength[8];
    uint8_t cdef_uv_pri_strength[8];
    uint8_t cdef_uv_sec_strength[8];
};

// Both arrays are indexed by plane in the order Y, U, V. The enums take 12 bytes and the sizes 6,
// so two bytes of tail padding bring the total from 18 to 20.
struct StdVideoAV1LoopRestoration {
    StdVideoAV1FrameRestorationType FrameRestorationType[3];
    uint16_t LoopRestorationSize[3];
};

// Both arrays are indexed by reference name, so element 0, the intra frame, is a placeholder and
// LAST_FRAME is element 1. The size is 8 + 8 * 6 * 4 = 200 bytes.
struct StdVideoAV1GlobalMotion {
    uint8_t GmType[8];
    // Parameters are fixed point with 16 fractional bits. The identity transform is therefore not
    // all zeros: elements 2 and 5 hold 65536 and the rest 0. A reference without global motion
    // needs those defaults.
    int32_t gm_params[8][6];
};

struct StdVideoAV1FilmGrainFlags {
    uint32_t chroma_scaling_from_luma : 1;
    uint32_t overlap_flag : 1;
    uint32_t clip_to_restricted_range : 1;
    uint32_t update_grain : 1;
    uint32_t reserved : 28;
};

// The member order packs without any padding: bytes fill the space up to each 16-bit field, which
// then falls on an even offset, and the last one ends at 164. Changing the length of one array
// would shift all that follows it.
struct StdVideoAV1FilmGrain {
    StdVideoAV1FilmGrainFlags flags;
    uint8_t grain_scaling_minus_8;
    uint8_t ar_coeff_lag;
    uint8_t ar_coeff_shift_minus_6;
    uint8_t grain_scale_shift;
    uint16_t grain_seed;
    uint8_t film_grain_params_ref_idx;
    // The count says how many leading entries of the two arrays below are meaningful. Value and
    // scaling are parallel arrays, so point i is the pair point_y_value[i], point_y_scaling[i].
    // The cb and cr groups are built alike but hold at most 10 points rather than 14.
    uint8_t num_y_points;
    uint8_t point_y_value[14];
    uint8_t point_y_scaling[14];
    uint8_t num_cb_points;
    uint8_t point_cb_value[10];
    uint8_t point_cb_scaling[10];
    uint8_t num_cr_points;
    uint8_t point_cr_value[10];
    uint8_t point_cr_scaling[10];
    int8_t ar_coeffs_y_plus_128[24];
    int8_t ar_coeffs_cb_plus_128[25];
    int8_t ar_coeffs_cr_plus_128[25];
    uint8_t cb_mult;
    uint8_t cb_luma_mult;
    // The offset is a 9-bit syntax element, up to 511, so it needs 16 bits, while the 8-bit
    // multipliers fit in bytes.
    uint16_t cb_offset;
    uint8_t cr_mult;
    uint8_t cr_luma_mult;
    uint16_t cr_offset;
};

// Nineteen one-bit flags and 13 reserved bits fill the word. They say which tools the sequence
// permits; whether a given frame uses one is stated again in the picture info, as with
// enable_superres here and use_superres there.
struct StdVideoAV1SequenceHeaderFlags {
    uint32_t still_picture : 1;
    uint32_t reduced_still_picture_header : 1;
    uint32_t use_128x128_superblock : 1;
    uint32_t enable_filter_intra : 1;
    uint32_t enable_intra_edge_filter : 1;
    uint32_t enable_interintra_compound : 1;
    uint32_t enable_masked_compound : 1;
    uint32_t enable_warped_motion : 1;
    uint32_t enable_dual_filter : 1;
    uint32_t enable_order_hint : 1;
    uint32_t enable_jnt_comp : 1;
    uint32_t enable_ref_frame_mvs : 1;
    uint32_t frame_id_numbers_present_flag : 1;
    uint32_t enable_superres : 1;
    uint32_t enable_cdef : 1;
    uint32_t enable_restoration : 1;
    uint32_t film_grain_params_present : 1;
    uint32_t timing_info_present_flag : 1;
    uint32_t initial_display_delay_present_flag : 1;
    uint32_t reserved : 13;
};

// Describes properties that hold for the whole sequence, so it is handed over once through the
// session parameters instead of with each picture. The colour and timing structures are reached
// through pointers, and copying this structure copies the pointers alone: the targets must outlive
// the copy's use.
struct StdVideoAV1SequenceHeader {
    StdVideoAV1SequenceHeaderFlags flags;
    StdVideoAV1Profile seq_profile;
    uint8_t frame_width_bits_minus_1;
    uint8_t frame_height_bits_minus_1;
    // Storing the size minus one lets 16 bits express the full range up to 65536, and a width of
    // 3840 is written as 3839. It is an upper bound, because a frame can be coded smaller.
    uint16_t max_frame_width_minus_1;
    uint16_t max_frame_height_minus_1;
    uint8_t delta_frame_id_length_minus_2;
    uint8_t additional_frame_id_length_minus_1;
    // Relevant when enable_order_hint is set. A stored 6 means 7-bit order hints, which wrap after
    // 127, so differences between hints have to be taken modulo 128.
    uint8_t order_hint_bits_minus_1;
    uint8_t seq_force_integer_mv;
    uint8_t seq_force_screen_content_tools;
    // Five bytes carry the offset from 19 to 24, the next multiple of eight, so that the pointers
    // below are aligned.
    uint8_t reserved1[5];
    const StdVideoAV1ColorConfig* pColorConfig;
    // The timing_info_present_flag in flags says whether the stream carried this information, so
    // the flag and the pointer have to be set together.
    const StdVideoAV1TimingInfo* pTimingInfo;
};

#endif  // !defined(VULKAN_VIDEO_CODEC_AV1STD_H_)

#if !defined(VULKAN_VIDEO_CODEC_AV1STD_DECODE_H_)

// The major version sits from bit 22 upwards in the Vulkan packing of versions, so 1.0.0 is 1 <<
// 22 = 4194304. A session is created with a codec header version in this form, not a plain 1.
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_AV1_DECODE_API_VERSION_1_0_0 = 4194304;
inline constexpr uint32_t VK_STD_VULKAN_VIDEO_CODEC_AV1_DECODE_SPEC_VERSION = 4194304;
// As an array rather than a macro, this cannot be joined to a neighbouring string literal, and
// sizeof counts the terminating zero. Passing it where a const char* is expected works with either
// form.
inline constexpr char VK_STD_VULKAN_VIDEO_CODEC_AV1_DECODE_EXTENSION_NAME[] =
    "VK_STD_vulkan_video_codec_av1_decode";

// Twenty-nine flags and 3 reserved bits fill the word. Some of them only make sense together: the
// three segmentation update bits depend on segmentation_enabled, and delta_lf_multi depends on
// delta_lf_present.
struct StdVideoDecodeAV1PictureInfoFlags {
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
    uint32_t reference_select : 1;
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
    uint32_t apply_grain : 1;
    uint32_t reserved : 3;
};

// Carries the parsed frame header for one picture. The scalar part occupies the first 72 bytes and
// eight pointers to the per-tool structures fill the rest, 72 + 8 * 8 = 136. The pointed-to
// structures belong to the caller and must remain valid while the decode command is being
// recorded.
struct StdVideoDecodeAV1PictureInfo {
    StdVideoDecodeAV1PictureInfoFlags flags;
    StdVideoAV1FrameType frame_type;
    uint32_t current_frame_id;
    // Just the low bits of the display order are kept, so the value wraps. A smaller number does
    // not always mean an earlier picture: with 7 bits, 2 can follow 126.
    uint8_t OrderHint;
    uint8_t primary_ref_frame;
    // Bit i says that stored frame i is replaced by this picture after decoding. A shown key frame
    // refreshes all eight, 0xFF, whereas 0 means that no later frame can refer to this one.
    uint8_t refresh_frame_flags;
    uint8_t reserved1;
    StdVideoAV1InterpolationFilter interpolation_filter;
    StdVideoAV1TxMode TxMode;
    uint8_t delta_q_res;
    uint8_t delta_lf_res;
    // Two reference names, valid when skip_mode_present is set. They are names as in
    // StdVideoAV1ReferenceName, not DPB slot numbers.
    uint8_t SkipModeFrame[2];
    // With use_superres set, the scaling denominator is this value plus 9, so 0 to 7 stands for 9
    // to 16. A stored 7 means 8/16, or half the upscaled width.
    uint8_t coded_denom;
    uint8_t reserved2[3];
    uint8_t OrderHints[8];
    uint32_t expectedFrameId[8];
    const StdVideoAV1TileInfo* pTileInfo;
    const StdVideoAV1Quantization* pQuantization;
    const StdVideoAV1Segmentation* pSegmentation;
    const StdVideoAV1LoopFilter* pLoopFilter;
    const StdVideoAV1CDEF* pCDEF;
    const StdVideoAV1LoopRestoration* pLoopRestoration;
    const StdVideoAV1GlobalMotion* pGlobalMotion;
    // Goes with apply_grain in the flags, and the profile must have been created with
    // filmGrainSupport before grain can be requested for a picture.
    const StdVideoAV1FilmGrain* pFilmGrain;
};

struct StdVideoDecodeAV1ReferenceInfoFlags {
    uint32_t disable_frame_end_update_cdf : 1;
    uint32_t segmentation_enabled : 1;
    uint32_t reserved : 30;
};

// Describes a picture already held as a reference, as opposed to the one being decoded. The values
// belong to the time that picture was decoded, so the caller has to save them then; the current
// frame header does not replace them.
struct StdVideoDecodeAV1ReferenceInfo {
    StdVideoDecodeAV1ReferenceInfoFlags flags;
    // A byte here, although the picture info stores the same information as a four-byte enum.
    // Copying from one to the other needs an explicit narrowing, and the two members cannot be
    // copied as blocks of equal size.
    uint8_t frame_type;
    // One byte holds a bit for each reference name, so the bias of reference i is read as
    // (RefFrameSignBias >> i) & 1.
    uint8_t RefFrameSignBias;
    uint8_t OrderHint;
    // The array starts at the odd offset 7, which is fine for bytes, and ends at 15. One byte of
    // padding completes the 16.
    uint8_t SavedOrderHints[8];
};

#endif  // !defined(VULKAN_VIDEO_CODEC_AV1STD_DECODE_H_)

#if !defined(VK_KHR_video_decode_av1)
// Defining the extension's own macro makes later #if checks see it as present, just as they would
// with a newer system header. It shows that the declarations exist, not that a driver supports the
// extension; that has to be queried at run time.
#define VK_KHR_video_decode_av1 1

inline constexpr uint32_t VK_MAX_VIDEO_AV1_REFERENCES_PER_FRAME_KHR = 7;
inline constexpr uint32_t VK_KHR_VIDEO_DECODE_AV1_SPEC_VERSION = 1;
inline constexpr char VK_KHR_VIDEO_DECODE_AV1_EXTENSION_NAME[] =
    "VK_KHR_video_decode_av1";
// The older header's enum has no such enumerator, and C++ does not allow an enum to be extended,
// so a constant of the enum type is made by a cast. It can still be used as a case label and in
// constant expressions.
inline constexpr VkVideoCodecOperationFlagBitsKHR VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR =
    static_cast<VkVideoCodecOperationFlagBitsKHR>(0x4);
// Extension structure types follow a fixed scheme: 1000000000, plus 1000 times the extension
// number less one, plus an index. Extension 513 gives 1000512000, and index 3 gives this value.
// The indices do not follow the order of declaration, so one constant must not be derived from its
// neighbour.
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PROFILE_INFO_KHR = 
    static_cast<VkStructureType>(1000512003);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_CAPABILITIES_KHR = 
    static_cast<VkStructureType>(1000512000);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR = 
    static_cast<VkStructureType>(1000512004);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PICTURE_INFO_KHR = 
    static_cast<VkStructureType>(1000512001);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_DPB_SLOT_INFO_KHR = 
    static_cast<VkStructureType>(1000512005);

// Chained to the general video profile. The same profile has to be given wherever one is asked
// for, from the capability query to the session and its images and buffers, since differing values
// describe different profiles.
struct VkVideoDecodeAV1ProfileInfoKHR {
    VkStructureType sType;
    const void* pNext;
    StdVideoAV1Profile stdProfile;
    VkBool32 filmGrainSupport;
};

// Filled in by the driver, which is why pNext is not const here. The caller still sets sType and
// links the structure into the chain before the capability query, and reads maxLevel afterwards.
struct VkVideoDecodeAV1CapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    StdVideoAV1Level maxLevel;
};

// Holds a single sequence header, so a parameters object stands for one sequence. When the stream
// brings a different header, a new object is needed rather than an update of the old one.
struct VkVideoDecodeAV1SessionParametersCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoAV1SequenceHeader* pStdSequenceHeader;
};

// Joins the codec-level picture description to the place of its data in the bitstream buffer. It
// is chained to the decode command's info structure. The tile offsets and the header offset are
// relative to the bitstream range given there, not to the start of a file or stream.
struct VkVideoDecodeAV1PictureInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoDecodeAV1PictureInfo* pStdPictureInfo;
    // Element i belongs to reference name i + 1, so LAST_FRAME is element 0. Each holds a DPB slot
    // index, and a negative value means the reference is not used. Zero is a real slot, so an
    // intra picture needs -1 in all seven places instead of zeroed memory.
    int32_t referenceNameSlotIndices[7];
    uint32_t frameHeaderOffset;
    // Gives the length of both arrays below, where pTileOffsets[i] and pTileSizes[i] describe the
    // same tile. A frame of 4 columns and 2 rows has 8 tiles and so 8 entries in each.
    uint32_t tileCount;
    const uint32_t* pTileOffsets;
    const uint32_t* pTileSizes;
};

// Chained to a general reference slot, which supplies the slot index and the image, while this
// adds the AV1 side. It is used both for the references being read and for the slot that the
// current picture is stored into.
struct VkVideoDecodeAV1DpbSlotInfoKHR {
    VkStructureType sType;
    const void* pNext;
    const StdVideoDecodeAV1ReferenceInfo* pStdReferenceInfo;
};

#endif  // !defined(VK_KHR_video_decode_av1)

// The layout of the Khronos headers, Windows x64 and Linux x86_64 alike.
static_assert(VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR == 0x4);
// Size and alignment are all that can be checked for a flags structure, because offsetof cannot be
// applied to a bitfield. A swapped pair of flags would pass here.
static_assert(sizeof(StdVideoAV1ColorConfigFlags) == 4);
static_assert(alignof(StdVideoAV1ColorConfigFlags) == 4);
static_assert(sizeof(StdVideoAV1ColorConfig) == 24);
static_assert(alignof(StdVideoAV1ColorConfig) == 4);
static_assert(offsetof(StdVideoAV1ColorConfig, flags) == 0);
static_assert(offsetof(StdVideoAV1ColorConfig, BitDepth) == 4);
static_assert(offsetof(StdVideoAV1ColorConfig, subsampling_x) == 5);
static_assert(offsetof(StdVideoAV1ColorConfig, subsampling_y) == 6);
// Reserved members are pinned too: offset 7 followed by the next field at 8 proves that the byte
// is declared and not hidden padding.
static_assert(offsetof(StdVideoAV1ColorConfig, reserved1) == 7);
static_assert(offsetof(StdVideoAV1ColorConfig, color_primaries) == 8);
static_assert(offsetof(StdVideoAV1ColorConfig, transfer_characteristics) == 12);
static_assert(offsetof(StdVideoAV1ColorConfig, matrix_coefficients) == 16);
static_assert(offsetof(StdVideoAV1ColorConfig, chroma_sample_position) == 20);
static_assert(sizeof(StdVideoAV1TimingInfoFlags) == 4);
static_assert(alignof(StdVideoAV1TimingInfoFlags) == 4);
static_assert(sizeof(StdVideoAV1TimingInfo) == 16);
static_assert(alignof(StdVideoAV1TimingInfo) == 4);
static_assert(offsetof(StdVideoAV1TimingInfo, flags) == 0);
static_assert(offsetof(StdVideoAV1TimingInfo, num_units_in_display_tick) == 4);
static_assert(offsetof(StdVideoAV1TimingInfo, time_scale) == 8);
static_assert(offsetof(StdVideoAV1TimingInfo, num_ticks_per_picture_minus_1) == 12);
static_assert(sizeof(StdVideoAV1LoopFilterFlags) == 4);
static_assert(alignof(StdVideoAV1LoopFilterFlags) == 4);
static_assert(sizeof(StdVideoAV1LoopFilter) == 24);
static_assert(alignof(StdVideoAV1LoopFilter) == 4);
static_assert(offsetof(StdVideoAV1LoopFilter, flags) == 0);
static_assert(offsetof(StdVideoAV1LoopFilter, loop_filter_level) == 4);
static_assert(offsetof(StdVideoAV1LoopFilter, loop_filter_sharpness) == 8);
static_assert(offsetof(StdVideoAV1LoopFilter, update_ref_delta) == 9);
static_assert(offsetof(StdVideoAV1LoopFilter, loop_filter_ref_deltas) == 10);
static_assert(offsetof(StdVideoAV1LoopFilter, update_mode_delta) == 18);
// The last field begins at 19 and is two bytes long, so the size of 24 checked above also covers
// three bytes of tail padding.
static_assert(offsetof(StdVideoAV1LoopFilter, loop_filter_mode_deltas) == 19);
static_assert(sizeof(StdVideoAV1QuantizationFlags) == 4);
static_assert(alignof(StdVideoAV1QuantizationFlags) == 4);
static_assert(sizeof(StdVideoAV1Quantization) == 16);
static_assert(alignof(StdVideoAV1Quantization) == 4);
static_assert(offsetof(StdVideoAV1Quantization, flags) == 0);
static_assert(offsetof(StdVideoAV1Quantization, base_q_idx) == 4);
static_assert(offsetof(StdVideoAV1Quantization, DeltaQYDc) == 5);
static_assert(offsetof(StdVideoAV1Quantization, DeltaQUDc) == 6);
static_assert(offsetof(StdVideoAV1Quantization, DeltaQUAc) == 7);
static_assert(offsetof(StdVideoAV1Quantization, DeltaQVDc) == 8);
static_assert(offsetof(StdVideoAV1Quantization, DeltaQVAc) == 9);
static_assert(offsetof(StdVideoAV1Quantization, qm_y) == 10);
static_assert(offsetof(StdVideoAV1Quantization, qm_u) == 11);
static_assert(offsetof(StdVideoAV1Quantization, qm_v) == 12);
static_assert(sizeof(StdVideoAV1Segmentation) == 136);
// Alignment is 2, not 4, because this structure has no flags word and its widest member is
// int16_t.
static_assert(alignof(StdVideoAV1Segmentation) == 2);
static_assert(offsetof(StdVideoAV1Segmentation, FeatureEnabled) == 0);
static_assert(offsetof(StdVideoAV1Segmentation, FeatureData) == 8);
static_assert(sizeof(StdVideoAV1TileInfoFlags) == 4);
static_assert(alignof(StdVideoAV1TileInfoFlags) == 4);
static_assert(sizeof(StdVideoAV1TileInfo) == 48);
// Pointers are what raise the alignment to 8 and the size to 48. On a 32-bit target these checks
// fail and the build stops, so the declarations serve 64-bit builds alone.
static_assert(alignof(StdVideoAV1TileInfo) == 8);
static_assert(offsetof(StdVideoAV1TileInfo, flags) == 0);
static_assert(offsetof(StdVideoAV1TileInfo, TileCols) == 4);
static_assert(offsetof(StdVideoAV1TileInfo, TileRows) == 5);
static_assert(offsetof(StdVideoAV1TileInfo, context_update_tile_id) == 6);
static_assert(offsetof(StdVideoAV1TileInfo, tile_size_bytes_minus_1) == 8);
static_assert(offsetof(StdVideoAV1TileInfo, reserved1) == 9);
static_assert(offsetof(StdVideoAV1TileInfo, pMiColStarts) == 16);
static_assert(offsetof(StdVideoAV1TileInfo, pMiRowStarts) == 24);
static_assert(offsetof(StdVideoAV1TileInfo, pWidthInSbsMinus1) == 32);
static_assert(offsetof(StdVideoAV1TileInfo, pHeightInSbsMinus1) == 40);
static_assert(sizeof(StdVideoAV1CDEF) == 34);
static_assert(alignof(StdVideoAV1CDEF) == 1);
static_assert(offsetof(StdVideoAV1CDEF, cdef_damping_minus_3) == 0);
static_assert(offsetof(StdVideoAV1CDEF, cdef_bits) == 1);
static_assert(offsetof(StdVideoAV1CDEF, cdef_y_pri_strength) == 2);
static_assert(offsetof(StdVideoAV1CDEF, cdef_y_sec_strength) == 10);
static_assert(offsetof(StdVideoAV1CDEF, cdef_uv_pri_strength) == 18);
static_assert(offsetof(StdVideoAV1CDEF, cdef_uv_sec_strength) == 26);
static_assert(sizeof(StdVideoAV1LoopRestoration) == 20);
static_assert(alignof(StdVideoAV1LoopRestoration) == 4);
static_assert(offsetof(StdVideoAV1LoopRestoration, FrameRestorationType) == 0);
static_assert(offsetof(StdVideoAV1LoopRestoration, LoopRestorationSize) == 12);
static_assert(sizeof(StdVideoAV1GlobalMotion) == 200);
static_assert(alignof(StdVideoAV1GlobalMotion) == 4);
static_assert(offsetof(StdVideoAV1GlobalMotion, GmType) == 0);
static_assert(offsetof(StdVideoAV1GlobalMotion, gm_params) == 8);
static_assert(sizeof(StdVideoAV1FilmGrainFlags) == 4);
static_assert(alignof(StdVideoAV1FilmGrainFlags) == 4);
static_assert(sizeof(StdVideoAV1FilmGrain) == 164);
static_assert(alignof(StdVideoAV1FilmGrain) == 4);
static_assert(offsetof(StdVideoAV1FilmGrain, flags) == 0);
static_assert(offsetof(StdVideoAV1FilmGrain, grain_scaling_minus_8) == 4);
static_assert(offsetof(StdVideoAV1FilmGrain, ar_coeff_lag) == 5);
static_assert(offsetof(StdVideoAV1FilmGrain, ar_coeff_shift_minus_6) == 6);
static_assert(offsetof(StdVideoAV1FilmGrain, grain_scale_shift) == 7);
static_assert(offsetof(StdVideoAV1FilmGrain, grain_seed) == 8);
static_assert(offsetof(StdVideoAV1FilmGrain, film_grain_params_ref_idx) == 10);
static_assert(offsetof(StdVideoAV1FilmGrain, num_y_points) == 11);
static_assert(offsetof(StdVideoAV1FilmGrain, point_y_value) == 12);
static_assert(offsetof(StdVideoAV1FilmGrain, point_y_scaling) == 26);
static_assert(offsetof(StdVideoAV1FilmGrain, num_cb_points) == 40);
static_assert(offsetof(StdVideoAV1FilmGrain, point_cb_value) == 41);
static_assert(offsetof(StdVideoAV1FilmGrain, point_cb_scaling) == 51);
static_assert(offsetof(StdVideoAV1FilmGrain, num_cr_points) == 61);
static_assert(offsetof(StdVideoAV1FilmGrain, point_cr_value) == 62);
static_assert(offsetof(StdVideoAV1FilmGrain, point_cr_scaling) == 72);
static_assert(offsetof(StdVideoAV1FilmGrain, ar_coeffs_y_plus_128) == 82);
static_assert(offsetof(StdVideoAV1FilmGrain, ar_coeffs_cb_plus_128) == 106);
// The three coefficient arrays meet without gaps: 82 + 24 = 106, 106 + 25 = 131 and 131 + 25 =
// 156, where cb_mult begins.
static_assert(offsetof(StdVideoAV1FilmGrain, ar_coeffs_cr_plus_128) == 131);
static_assert(offsetof(StdVideoAV1FilmGrain, cb_mult) == 156);
static_assert(offsetof(StdVideoAV1FilmGrain, cb_luma_mult) == 157);
static_assert(offsetof(StdVideoAV1FilmGrain, cb_offset) == 158);
static_assert(offsetof(StdVideoAV1FilmGrain, cr_mult) == 160);
static_assert(offsetof(StdVideoAV1FilmGrain, cr_luma_mult) == 161);
static_assert(offsetof(StdVideoAV1FilmGrain, cr_offset) == 162);
static_assert(sizeof(StdVideoAV1SequenceHeaderFlags) == 4);
static_assert(alignof(StdVideoAV1SequenceHeaderFlags) == 4);
static_assert(sizeof(StdVideoAV1SequenceHeader) == 40);
static_assert(alignof(StdVideoAV1SequenceHeader) == 8);
static_assert(offsetof(StdVideoAV1SequenceHeader, flags) == 0);
static_assert(offsetof(StdVideoAV1SequenceHeader, seq_profile) == 4);
static_assert(offsetof(StdVideoAV1SequenceHeader, frame_width_bits_minus_1) == 8);
static_assert(offsetof(StdVideoAV1SequenceHeader, frame_height_bits_minus_1) == 9);
static_assert(offsetof(StdVideoAV1SequenceHeader, max_frame_width_minus_1) == 10);
static_assert(offsetof(StdVideoAV1SequenceHeader, max_frame_height_minus_1) == 12);
static_assert(offsetof(StdVideoAV1SequenceHeader, delta_frame_id_length_minus_2) == 14);
static_assert(offsetof(StdVideoAV1SequenceHeader, additional_frame_id_length_minus_1) == 15);
static_assert(offsetof(StdVideoAV1SequenceHeader, order_hint_bits_minus_1) == 16);
static_assert(offsetof(StdVideoAV1SequenceHeader, seq_force_integer_mv) == 17);
static_assert(offsetof(StdVideoAV1SequenceHeader, seq_force_screen_content_tools) == 18);
static_assert(offsetof(StdVideoAV1SequenceHeader, reserved1) == 19);
static_assert(offsetof(StdVideoAV1SequenceHeader, pColorConfig) == 24);
static_assert(offsetof(StdVideoAV1SequenceHeader, pTimingInfo) == 32);
static_assert(sizeof(StdVideoDecodeAV1PictureInfoFlags) == 4);
static_assert(alignof(StdVideoDecodeAV1PictureInfoFlags) == 4);
static_assert(sizeof(StdVideoDecodeAV1PictureInfo) == 136);
static_assert(alignof(StdVideoDecodeAV1PictureInfo) == 8);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, flags) == 0);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, frame_type) == 4);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, current_frame_id) == 8);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, OrderHint) == 12);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, primary_ref_frame) == 13);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, refresh_frame_flags) == 14);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, reserved1) == 15);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, interpolation_filter) == 16);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, TxMode) == 20);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, delta_q_res) == 24);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, delta_lf_res) == 25);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, SkipModeFrame) == 26);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, coded_denom) == 28);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, reserved2) == 29);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, OrderHints) == 32);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, expectedFrameId) == 40);
// From here the pointers lie eight bytes apart. Two pointers to different structure types have the
// same size, so these named offsets are what would reveal two members in the wrong order.
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, pTileInfo) == 72);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, pQuantization) == 80);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, pSegmentation) == 88);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, pLoopFilter) == 96);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, pCDEF) == 104);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, pLoopRestoration) == 112);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, pGlobalMotion) == 120);
static_assert(offsetof(StdVideoDecodeAV1PictureInfo, pFilmGrain) == 128);
static_assert(sizeof(StdVideoDecodeAV1ReferenceInfoFlags) == 4);
static_assert(alignof(StdVideoDecodeAV1ReferenceInfoFlags) == 4);
static_assert(sizeof(StdVideoDecodeAV1ReferenceInfo) == 16);
static_assert(alignof(StdVideoDecodeAV1ReferenceInfo) == 4);
static_assert(offsetof(StdVideoDecodeAV1ReferenceInfo, flags) == 0);
static_assert(offsetof(StdVideoDecodeAV1ReferenceInfo, frame_type) == 4);
static_assert(offsetof(StdVideoDecodeAV1ReferenceInfo, RefFrameSignBias) == 5);
static_assert(offsetof(StdVideoDecodeAV1ReferenceInfo, OrderHint) == 6);
static_assert(offsetof(StdVideoDecodeAV1ReferenceInfo, SavedOrderHints) == 7);
static_assert(sizeof(VkVideoDecodeAV1ProfileInfoKHR) == 24);
static_assert(alignof(VkVideoDecodeAV1ProfileInfoKHR) == 8);
static_assert(offsetof(VkVideoDecodeAV1ProfileInfoKHR, sType) == 0);
// Four bytes of padding follow sType, since the pointer must start at a multiple of eight. The
// same sType and pNext head opens the other Vulkan structures below, which is what lets a chain be
// walked without knowing each type.
static_assert(offsetof(VkVideoDecodeAV1ProfileInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoDecodeAV1ProfileInfoKHR, stdProfile) == 16);
static_assert(offsetof(VkVideoDecodeAV1ProfileInfoKHR, filmGrainSupport) == 20);
static_assert(sizeof(VkVideoDecodeAV1CapabilitiesKHR) == 24);
static_assert(alignof(VkVideoDecodeAV1CapabilitiesKHR) == 8);
static_assert(offsetof(VkVideoDecodeAV1CapabilitiesKHR, sType) == 0);
static_assert(offsetof(VkVideoDecodeAV1CapabilitiesKHR, pNext) == 8);
static_assert(offsetof(VkVideoDecodeAV1CapabilitiesKHR, maxLevel) == 16);
static_assert(sizeof(VkVideoDecodeAV1SessionParametersCreateInfoKHR) == 24);
static_assert(alignof(VkVideoDecodeAV1SessionParametersCreateInfoKHR) == 8);
static_assert(offsetof(VkVideoDecodeAV1SessionParametersCreateInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoDecodeAV1SessionParametersCreateInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoDecodeAV1SessionParametersCreateInfoKHR, pStdSequenceHeader) == 16);
static_assert(sizeof(VkVideoDecodeAV1PictureInfoKHR) == 80);
static_assert(alignof(VkVideoDecodeAV1PictureInfoKHR) == 8);
static_assert(offsetof(VkVideoDecodeAV1PictureInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoDecodeAV1PictureInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoDecodeAV1PictureInfoKHR, pStdPictureInfo) == 16);
static_assert(offsetof(VkVideoDecodeAV1PictureInfoKHR, referenceNameSlotIndices) == 24);
// Seven 32-bit indices starting at 24 end at 52, so a wrong array length would show up here first.
// After tileCount at 56, four bytes of padding put the next pointer at 64.
static_assert(offsetof(VkVideoDecodeAV1PictureInfoKHR, frameHeaderOffset) == 52);
static_assert(offsetof(VkVideoDecodeAV1PictureInfoKHR, tileCount) == 56);
static_assert(offsetof(VkVideoDecodeAV1PictureInfoKHR, pTileOffsets) == 64);
static_assert(offsetof(VkVideoDecodeAV1PictureInfoKHR, pTileSizes) == 72);
static_assert(sizeof(VkVideoDecodeAV1DpbSlotInfoKHR) == 24);
static_assert(alignof(VkVideoDecodeAV1DpbSlotInfoKHR) == 8);
static_assert(offsetof(VkVideoDecodeAV1DpbSlotInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoDecodeAV1DpbSlotInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoDecodeAV1DpbSlotInfoKHR, pStdReferenceInfo) == 16);
// From here on the checks concern values rather than layout. A wrong enumerator would compile and
// fit its field, yet tell the driver something else, so each one is compared with a literal.
static_assert(STD_VIDEO_AV1_PROFILE_MAIN == 0x0);
static_assert(STD_VIDEO_AV1_PROFILE_HIGH == 0x1);
static_assert(STD_VIDEO_AV1_PROFILE_PROFESSIONAL == 0x2);
static_assert(STD_VIDEO_AV1_PROFILE_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_LEVEL_2_0 == 0x0);
static_assert(STD_VIDEO_AV1_LEVEL_2_1 == 0x1);
static_assert(STD_VIDEO_AV1_LEVEL_2_2 == 0x2);
static_assert(STD_VIDEO_AV1_LEVEL_2_3 == 0x3);
static_assert(STD_VIDEO_AV1_LEVEL_3_0 == 0x4);
static_assert(STD_VIDEO_AV1_LEVEL_3_1 == 0x5);
static_assert(STD_VIDEO_AV1_LEVEL_3_2 == 0x6);
static_assert(STD_VIDEO_AV1_LEVEL_3_3 == 0x7);
static_assert(STD_VIDEO_AV1_LEVEL_4_0 == 0x8);
static_assert(STD_VIDEO_AV1_LEVEL_4_1 == 0x9);
static_assert(STD_VIDEO_AV1_LEVEL_4_2 == 0xA);
static_assert(STD_VIDEO_AV1_LEVEL_4_3 == 0xB);
static_assert(STD_VIDEO_AV1_LEVEL_5_0 == 0xC);
static_assert(STD_VIDEO_AV1_LEVEL_5_1 == 0xD);
static_assert(STD_VIDEO_AV1_LEVEL_5_2 == 0xE);
static_assert(STD_VIDEO_AV1_LEVEL_5_3 == 0xF);
static_assert(STD_VIDEO_AV1_LEVEL_6_0 == 0x10);
static_assert(STD_VIDEO_AV1_LEVEL_6_1 == 0x11);
static_assert(STD_VIDEO_AV1_LEVEL_6_2 == 0x12);
static_assert(STD_VIDEO_AV1_LEVEL_6_3 == 0x13);
static_assert(STD_VIDEO_AV1_LEVEL_7_0 == 0x14);
static_assert(STD_VIDEO_AV1_LEVEL_7_1 == 0x15);
static_assert(STD_VIDEO_AV1_LEVEL_7_2 == 0x16);
static_assert(STD_VIDEO_AV1_LEVEL_7_3 == 0x17);
static_assert(STD_VIDEO_AV1_LEVEL_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_BT_709 == 0x1);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_UNSPECIFIED == 0x2);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_BT_470_M == 0x4);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_BT_470_B_G == 0x5);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_BT_601 == 0x6);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_SMPTE_240 == 0x7);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_GENERIC_FILM == 0x8);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_BT_2020 == 0x9);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_XYZ == 0xA);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_SMPTE_431 == 0xB);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_SMPTE_432 == 0xC);
// This is the entry after the gap, 0x16 or 22. Without its explicit initialiser it would continue
// from 0xC and become 0xD.
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_EBU_3213 == 0x16);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_COLOR_PRIMARIES_BT_UNSPECIFIED == 0x2);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_RESERVED_0 == 0x0);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_709 == 0x1);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_UNSPECIFIED == 0x2);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_RESERVED_3 == 0x3);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_470_M == 0x4);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_470_B_G == 0x5);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_601 == 0x6);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_SMPTE_240 == 0x7);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_LINEAR == 0x8);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_LOG_100 == 0x9);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_LOG_100_SQRT10 == 0xA);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_IEC_61966 == 0xB);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_1361 == 0xC);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_SRGB == 0xD);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_2020_10_BIT == 0xE);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_BT_2020_12_BIT == 0xF);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_SMPTE_2084 == 0x10);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_SMPTE_428 == 0x11);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_HLG == 0x12);
static_assert(STD_VIDEO_AV1_TRANSFER_CHARACTERISTICS_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_IDENTITY == 0x0);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_709 == 0x1);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_UNSPECIFIED == 0x2);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_RESERVED_3 == 0x3);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_FCC == 0x4);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_470_B_G == 0x5);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_601 == 0x6);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_SMPTE_240 == 0x7);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_SMPTE_YCGCO == 0x8);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_2020_NCL == 0x9);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_BT_2020_CL == 0xA);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_SMPTE_2085 == 0xB);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_CHROMAT_NCL == 0xC);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_CHROMAT_CL == 0xD);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_ICTCP == 0xE);
static_assert(STD_VIDEO_AV1_MATRIX_COEFFICIENTS_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_UNKNOWN == 0x0);
static_assert(STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_VERTICAL == 0x1);
static_assert(STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_COLOCATED == 0x2);
static_assert(STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_RESERVED == 0x3);
static_assert(STD_VIDEO_AV1_CHROMA_SAMPLE_POSITION_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_NONE == 0x0);
static_assert(STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_WIENER == 0x1);
static_assert(STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_SGRPROJ == 0x2);
static_assert(STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_SWITCHABLE == 0x3);
static_assert(STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_FRAME_TYPE_KEY == 0x0);
static_assert(STD_VIDEO_AV1_FRAME_TYPE_INTER == 0x1);
static_assert(STD_VIDEO_AV1_FRAME_TYPE_INTRA_ONLY == 0x2);
static_assert(STD_VIDEO_AV1_FRAME_TYPE_SWITCH == 0x3);
static_assert(STD_VIDEO_AV1_FRAME_TYPE_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_INTERPOLATION_FILTER_EIGHTTAP == 0x0);
static_assert(STD_VIDEO_AV1_INTERPOLATION_FILTER_EIGHTTAP_SMOOTH == 0x1);
static_assert(STD_VIDEO_AV1_INTERPOLATION_FILTER_EIGHTTAP_SHARP == 0x2);
static_assert(STD_VIDEO_AV1_INTERPOLATION_FILTER_BILINEAR == 0x3);
static_assert(STD_VIDEO_AV1_INTERPOLATION_FILTER_SWITCHABLE == 0x4);
static_assert(STD_VIDEO_AV1_INTERPOLATION_FILTER_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_TX_MODE_ONLY_4X4 == 0x0);
static_assert(STD_VIDEO_AV1_TX_MODE_LARGEST == 0x1);
static_assert(STD_VIDEO_AV1_TX_MODE_SELECT == 0x2);
static_assert(STD_VIDEO_AV1_TX_MODE_INVALID == 0x7FFFFFFF);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_INTRA_FRAME == 0x0);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_LAST_FRAME == 0x1);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_LAST2_FRAME == 0x2);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_LAST3_FRAME == 0x3);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_GOLDEN_FRAME == 0x4);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_BWDREF_FRAME == 0x5);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_ALTREF2_FRAME == 0x6);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_ALTREF_FRAME == 0x7);
static_assert(STD_VIDEO_AV1_REFERENCE_NAME_INVALID == 0x7FFFFFFF);
// A driver identifies a chained structure by this number alone, so a wrong value would make it
// ignore the structure or read it as another type.
static_assert(VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PROFILE_INFO_KHR == 1000512003);
static_assert(VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_CAPABILITIES_KHR == 1000512000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR == 1000512004);
static_assert(VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PICTURE_INFO_KHR == 1000512001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_DPB_SLOT_INFO_KHR == 1000512005);
// These comparisons work whether the name is a macro from a system header or a typed constant from
// the fallback, because they use the value and not the kind of declaration.
static_assert(VK_MAX_VIDEO_AV1_REFERENCES_PER_FRAME_KHR == 7u);
static_assert(STD_VIDEO_AV1_NUM_REF_FRAMES == 8u);
static_assert(STD_VIDEO_AV1_REFS_PER_FRAME == 7u);
static_assert(STD_VIDEO_AV1_TOTAL_REFS_PER_FRAME == 8u);
static_assert(STD_VIDEO_AV1_MAX_TILE_COLS == 64u);
static_assert(STD_VIDEO_AV1_MAX_TILE_ROWS == 64u);
static_assert(STD_VIDEO_AV1_MAX_SEGMENTS == 8u);
static_assert(STD_VIDEO_AV1_SEG_LVL_MAX == 8u);
static_assert(STD_VIDEO_AV1_PRIMARY_REF_NONE == 7u);
static_assert(STD_VIDEO_AV1_SELECT_INTEGER_MV == 2u);
static_assert(STD_VIDEO_AV1_SELECT_SCREEN_CONTENT_TOOLS == 2u);
static_assert(STD_VIDEO_AV1_SKIP_MODE_FRAMES == 2u);
static_assert(STD_VIDEO_AV1_MAX_LOOP_FILTER_STRENGTHS == 4u);
static_assert(STD_VIDEO_AV1_LOOP_FILTER_ADJUSTMENTS == 2u);
static_assert(STD_VIDEO_AV1_MAX_CDEF_FILTER_STRENGTHS == 8u);
static_assert(STD_VIDEO_AV1_MAX_NUM_PLANES == 3u);
static_assert(STD_VIDEO_AV1_GLOBAL_MOTION_PARAMS == 6u);
static_assert(STD_VIDEO_AV1_MAX_NUM_Y_POINTS == 14u);
static_assert(STD_VIDEO_AV1_MAX_NUM_CB_POINTS == 10u);
static_assert(STD_VIDEO_AV1_MAX_NUM_CR_POINTS == 10u);
static_assert(STD_VIDEO_AV1_MAX_NUM_POS_LUMA == 24u);
static_assert(STD_VIDEO_AV1_MAX_NUM_POS_CHROMA == 25u);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_AV1_DECODE_API_VERSION_1_0_0 == 4194304u);
static_assert(VK_STD_VULKAN_VIDEO_CODEC_AV1_DECODE_SPEC_VERSION == 4194304u);
static_assert(VK_KHR_VIDEO_DECODE_AV1_SPEC_VERSION == 1u);
// The text is compared through string_view because == on two character arrays would compare
// addresses. The view's length stops at the terminating zero, and its comparison is constexpr, so
// a misspelt extension name is caught while building instead of when the device is created.
static_assert(std::string_view(VK_KHR_VIDEO_DECODE_AV1_EXTENSION_NAME) ==
              "VK_KHR_video_decode_av1");
// This name identifies the codec header and goes with the version constant when a video session is
// created. It is separate from the device extension name checked above, and swapping the two
// strings would still compile at the point of use.
static_assert(std::string_view(VK_STD_VULKAN_VIDEO_CODEC_AV1_DECODE_EXTENSION_NAME) ==
              "VK_STD_vulkan_video_codec_av1_decode");
