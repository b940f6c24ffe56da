#pragma once
// Direct3D 12 AV1 encode, which Debian's DirectX headers (1.606) do not declare: the structures
// the Direct3D 12 encoder fills, from Microsoft's d3d12video documentation ("D3D12_VIDEO_ENCODER_
// AV1_PICTURE_CONTROL_CODEC_DATA structure" and neighbours), with the layouts of 64-bit Windows
// pinned below. Members the encoder leaves zero are kept as opaque bytes of their documented size.
// Both builds use these declarations. The pointer unions of the older headers ({DataSize, one
// pointer per codec}) lack their AV1 members; every member sits at the same place, so an AV1
// pointer goes in through the H.264 one.

#include <cstddef>
#include <cstdint>

namespace tavrinel::platform::d3d12_av1 {

inline constexpr std::uint32_t kCodecAv1 = 2;                 // D3D12_VIDEO_ENCODER_CODEC_AV1
inline constexpr std::uint32_t kProfileMain = 0;              // D3D12_VIDEO_ENCODER_AV1_PROFILE_MAIN
inline constexpr std::uint32_t kLevel4_1 = 9;                 // D3D12_VIDEO_ENCODER_AV1_LEVELS_4_1
inline constexpr std::uint32_t kTierMain = 0;                 // D3D12_VIDEO_ENCODER_AV1_TIER_MAIN
inline constexpr std::uint32_t kFrameTypeKey = 0;             // D3D12_VIDEO_ENCODER_AV1_FRAME_TYPE_KEY_FRAME
inline constexpr std::uint32_t kTxModeOnly4x4 = 0;            // D3D12_VIDEO_ENCODER_AV1_TX_MODE_ONLY4x4
inline constexpr std::uint32_t kTxModeLargest = 1;            // D3D12_VIDEO_ENCODER_AV1_TX_MODE_LARGEST
inline constexpr std::uint32_t kTxModeSelect = 2;             // D3D12_VIDEO_ENCODER_AV1_TX_MODE_SELECT
inline constexpr std::uint32_t kTxModeFlagOnly4x4 = 0x1;      // D3D12_VIDEO_ENCODER_AV1_TX_MODE_FLAG_ONLY4x4
inline constexpr std::uint32_t kTxModeFlagLargest = 0x2;      // D3D12_VIDEO_ENCODER_AV1_TX_MODE_FLAG_LARGEST
inline constexpr std::uint32_t kTxModeFlagSelect = 0x4;       // D3D12_VIDEO_ENCODER_AV1_TX_MODE_FLAG_SELECT
// A transform mode's flag is the bit of its value.
static_assert(kTxModeFlagOnly4x4 == 1u << kTxModeOnly4x4 && kTxModeFlagLargest == 1u << kTxModeLargest &&
              kTxModeFlagSelect == 1u << kTxModeSelect);
// D3D12_VIDEO_ENCODER_AV1_FEATURE_FLAGS that a sequence header turns on or off.
inline constexpr std::uint32_t kFeatureSuperblock128 = 0x1;        // ..._128x128_SUPERBLOCK
inline constexpr std::uint32_t kFeatureFilterIntra = 0x2;          // ..._FILTER_INTRA
inline constexpr std::uint32_t kFeatureIntraEdgeFilter = 0x4;      // ..._INTRA_EDGE_FILTER
inline constexpr std::uint32_t kFeatureInterintraCompound = 0x8;   // ..._INTERINTRA_COMPOUND
inline constexpr std::uint32_t kFeatureMaskedCompound = 0x10;      // ..._MASKED_COMPOUND
inline constexpr std::uint32_t kFeatureWarpedMotion = 0x20;        // ..._WARPED_MOTION
inline constexpr std::uint32_t kFeatureDualFilter = 0x40;          // ..._DUAL_FILTER
inline constexpr std::uint32_t kFeatureJntComp = 0x80;             // ..._JNT_COMP
inline constexpr std::uint32_t kFeatureSuperResolution = 0x200;    // ..._SUPER_RESOLUTION
inline constexpr std::uint32_t kFeatureLoopRestoration = 0x400;    // ..._LOOP_RESTORATION_FILTER
inline constexpr std::uint32_t kFeatureCdef = 0x1000;              // ..._CDEF_FILTERING
inline constexpr std::uint32_t kFeatureIntraBlockCopy = 0x2000;    // ..._INTRA_BLOCK_COPY
inline constexpr std::uint32_t kFeatureRefFrameMvs = 0x4000;       // ..._FRAME_REFERENCE_MOTION_VECTORS
inline constexpr std::uint32_t kFeatureOrderHint = 0x8000;         // ..._ORDER_HINT_TOOLS
inline constexpr std::uint32_t kFeatureReducedTxSet = 0x200000;  // D3D12_VIDEO_ENCODER_AV1_FEATURE_FLAG_REDUCED_TX_SET
inline constexpr std::uint32_t kPictureReducedTxSet = 0x1000;    // D3D12_VIDEO_ENCODER_AV1_PICTURE_CONTROL_FLAG_REDUCED_TX_SET
inline constexpr std::uint32_t kFeaturePalette = 0x800;          // D3D12_VIDEO_ENCODER_AV1_FEATURE_FLAG_PALETTE_ENCODING
inline constexpr std::uint32_t kPicturePalette = 0x4;            // D3D12_VIDEO_ENCODER_AV1_PICTURE_CONTROL_FLAG_ENABLE_PALETTE_ENCODING
inline constexpr std::uint32_t kInvalidDpbResourceIndex = 0xFF;  // D3D12_VIDEO_ENCODER_AV1_INVALID_DPB_RESOURCE_INDEX
inline constexpr std::uint32_t kNoPrimaryReference = 7;       // primary_ref_frame PRIMARY_REF_NONE
// D3D12_VIDEO_ENCODER_SUPPORT_FLAG_READABLE_RECONSTRUCTED_PICTURE_LAYOUT_AVAILABLE, a later addition
// to the support flags of every codec that those headers lack as well.
inline constexpr std::uint32_t kReadableReconstructedPictures = 0x8000;

struct CodecConfigurationSupport {  // D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT
    std::uint32_t SupportedFeatureFlags;
    std::uint32_t RequiredFeatureFlags;
    std::uint32_t SupportedInterpolationFilters;
    std::uint32_t SupportedRestorationParams[3][3];
    std::uint32_t SupportedSegmentationModes;
    std::uint32_t SupportedTxModes[4];
    std::uint32_t SegmentationBlockSize;
    std::uint32_t PostEncodeValuesFlags;
    std::uint32_t MaxTemporalLayers;
    std::uint32_t MaxSpatialLayers;
};
static_assert(sizeof(CodecConfigurationSupport) == 84 && alignof(CodecConfigurationSupport) == 4);
static_assert(offsetof(CodecConfigurationSupport, SupportedSegmentationModes) == 48);
static_assert(offsetof(CodecConfigurationSupport, SupportedTxModes) == 52);
static_assert(offsetof(CodecConfigurationSupport, PostEncodeValuesFlags) == 72);

struct SequenceStructure {  // D3D12_VIDEO_ENCODER_AV1_SEQUENCE_STRUCTURE
    std::uint32_t IntraDistance;
    std::uint32_t InterFramePeriod;
};
static_assert(sizeof(SequenceStructure) == 8 && alignof(SequenceStructure) == 4);
static_assert(offsetof(SequenceStructure, InterFramePeriod) == 4);

struct CodecConfiguration {  // D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION
    std::uint32_t FeatureFlags;
    std::uint32_t OrderHintBitsMinus1;
};
static_assert(sizeof(CodecConfiguration) == 8 && offsetof(CodecConfiguration, OrderHintBitsMinus1) == 4);

struct LevelTierConstraints {  // D3D12_VIDEO_ENCODER_AV1_LEVEL_TIER_CONSTRAINTS
    std::uint32_t Level;
    std::uint32_t Tier;
};
static_assert(sizeof(LevelTierConstraints) == 8 && offsetof(LevelTierConstraints, Tier) == 4);

struct ReferencePictureDescriptor {  // D3D12_VIDEO_ENCODER_AV1_REFERENCE_PICTURE_DESCRIPTOR
    std::uint32_t ReconstructedPictureResourceIndex;
    std::uint32_t TemporalLayerIndexPlus1;
    std::uint32_t SpatialLayerIndexPlus1;
    std::uint32_t FrameType;
    std::uint8_t WarpedMotionInfo[40];
    std::uint32_t OrderHint;
    std::uint32_t PictureIndex;
};
static_assert(sizeof(ReferencePictureDescriptor) == 64 && alignof(ReferencePictureDescriptor) == 4);
static_assert(offsetof(ReferencePictureDescriptor, FrameType) == 12);
static_assert(offsetof(ReferencePictureDescriptor, OrderHint) == 56);
static_assert(offsetof(ReferencePictureDescriptor, PictureIndex) == 60);

// The filter and quantiser structures, every member 64 bits wide (the resolved metadata carries
// them too).
struct LoopFilterConfig {  // D3D12_VIDEO_ENCODER_CODEC_AV1_LOOP_FILTER_CONFIG
    std::uint64_t LoopFilterLevel[2];
    std::uint64_t LoopFilterLevelU;
    std::uint64_t LoopFilterLevelV;
    std::uint64_t LoopFilterSharpnessLevel;
    std::uint64_t LoopFilterDeltaEnabled;
    std::uint64_t UpdateRefDelta;  // bit i: RefDeltas[i]
    std::int64_t RefDeltas[8];
    std::uint64_t UpdateModeDelta;  // bit i: ModeDeltas[i]
    std::int64_t ModeDeltas[2];
};
static_assert(sizeof(LoopFilterConfig) == 144);

struct LoopFilterDeltaConfig {  // D3D12_VIDEO_ENCODER_CODEC_AV1_LOOP_FILTER_DELTA_CONFIG
    std::uint64_t DeltaLFPresent;
    std::uint64_t DeltaLFMulti;
    std::uint64_t DeltaLFRes;
};
static_assert(sizeof(LoopFilterDeltaConfig) == 24);

struct QuantizationConfig {  // D3D12_VIDEO_ENCODER_CODEC_AV1_QUANTIZATION_CONFIG
    std::uint64_t BaseQIndex;
    std::int64_t YDCDeltaQ;
    std::int64_t UDCDeltaQ;
    std::int64_t UACDeltaQ;
    std::int64_t VDCDeltaQ;
    std::int64_t VACDeltaQ;
    std::uint64_t UsingQMatrix;
    std::uint64_t QMY;
    std::uint64_t QMU;
    std::uint64_t QMV;
};
static_assert(sizeof(QuantizationConfig) == 80);

struct QuantizationDeltaConfig {  // D3D12_VIDEO_ENCODER_CODEC_AV1_QUANTIZATION_DELTA_CONFIG
    std::uint64_t DeltaQPresent;
    std::uint64_t DeltaQRes;
};
static_assert(sizeof(QuantizationDeltaConfig) == 16);

// The secondary strengths are the coded 2-bit values, 3 standing for a strength of 4.
struct CdefConfig {  // D3D12_VIDEO_ENCODER_AV1_CDEF_CONFIG
    std::uint64_t CdefBits;
    std::uint64_t CdefDampingMinus3;
    std::uint64_t CdefYPriStrength[8];
    std::uint64_t CdefUVPriStrength[8];
    std::uint64_t CdefYSecStrength[8];
    std::uint64_t CdefUVSecStrength[8];
};
static_assert(sizeof(CdefConfig) == 272);

struct SegmentationConfig {  // D3D12_VIDEO_ENCODER_AV1_SEGMENTATION_CONFIG
    std::uint64_t UpdateMap;
    std::uint64_t TemporalUpdate;
    std::uint64_t UpdateData;
    std::uint64_t NumSegments;
    struct {
        std::uint64_t EnabledFeatures;
        std::int64_t FeatureValue[8];
    } SegmentsData[8];
};
static_assert(sizeof(SegmentationConfig) == 608);

// The resolved metadata of an AV1 frame: D3D12_VIDEO_ENCODER_OUTPUT_METADATA, one
// D3D12_VIDEO_ENCODER_FRAME_SUBREGION_METADATA per tile written, then these two.
struct TilesLayout {  // D3D12_VIDEO_ENCODER_AV1_PICTURE_CONTROL_SUBREGIONS_LAYOUT_DATA_TILES
    std::uint64_t RowCount;
    std::uint64_t ColCount;
    std::uint64_t RowHeights[64];
    std::uint64_t ColWidths[64];
    std::uint64_t ContextUpdateTileId;
};
static_assert(sizeof(TilesLayout) == 1048);

struct PostEncodeValues {  // D3D12_VIDEO_ENCODER_AV1_POST_ENCODE_VALUES
    std::uint32_t CompoundPredictionType;
    LoopFilterConfig LoopFilter;
    LoopFilterDeltaConfig LoopFilterDelta;
    QuantizationConfig Quantization;
    QuantizationDeltaConfig QuantizationDelta;
    CdefConfig CDEF;
    d3d12_av1::SegmentationConfig SegmentationConfig;  // qualified: the member shares its type's name
    std::uint64_t PrimaryRefFrame;
    std::uint64_t ReferenceIndices[7];
};
static_assert(sizeof(PostEncodeValues) == 1216 && alignof(PostEncodeValues) == 8);
static_assert(offsetof(PostEncodeValues, LoopFilter) == 8 && offsetof(PostEncodeValues, Quantization) == 176);
static_assert(offsetof(PostEncodeValues, CDEF) == 272 && offsetof(PostEncodeValues, PrimaryRefFrame) == 1152);

struct PictureControlCodecData {  // D3D12_VIDEO_ENCODER_AV1_PICTURE_CONTROL_CODEC_DATA
    std::uint32_t Flags;
    std::uint32_t FrameType;
    std::uint32_t CompoundPredictionType;
    std::uint32_t InterpolationFilter;
    std::uint8_t FrameRestorationConfig[24];
    std::uint32_t TxMode;
    std::uint32_t SuperResDenominator;
    std::uint32_t OrderHint;
    std::uint32_t PictureIndex;
    std::uint32_t TemporalLayerIndexPlus1;
    std::uint32_t SpatialLayerIndexPlus1;
    ReferencePictureDescriptor ReferenceFramesReconPictureDescriptors[8];
    std::uint32_t ReferenceIndices[7];
    std::uint32_t PrimaryRefFrame;
    std::uint32_t RefreshFrameFlags;
    LoopFilterConfig LoopFilter;
    LoopFilterDeltaConfig LoopFilterDelta;
    QuantizationConfig Quantization;
    QuantizationDeltaConfig QuantizationDelta;
    CdefConfig CDEF;
    std::uint32_t QPMapValuesCount;
    std::int16_t* pRateControlQPMap;
    // CustomSegmentation, CustomSegmentsMap.
    alignas(8) std::uint8_t Segmentation[624];
};
static_assert(sizeof(PictureControlCodecData) == 1792 && alignof(PictureControlCodecData) == 8);
static_assert(offsetof(PictureControlCodecData, FrameRestorationConfig) == 16);
static_assert(offsetof(PictureControlCodecData, TxMode) == 40);
static_assert(offsetof(PictureControlCodecData, PictureIndex) == 52);
static_assert(offsetof(PictureControlCodecData, ReferenceFramesReconPictureDescriptors) == 64);
static_assert(offsetof(PictureControlCodecData, ReferenceIndices) == 576);
static_assert(offsetof(PictureControlCodecData, PrimaryRefFrame) == 604);
static_assert(offsetof(PictureControlCodecData, RefreshFrameFlags) == 608);
static_assert(offsetof(PictureControlCodecData, LoopFilter) == 616);
static_assert(offsetof(PictureControlCodecData, Quantization) == 784);
static_assert(offsetof(PictureControlCodecData, QPMapValuesCount) == 1152);
static_assert(offsetof(PictureControlCodecData, pRateControlQPMap) == 1160);
static_assert(offsetof(PictureControlCodecData, Segmentation) == 1168);

}  // namespace tavrinel::platform::d3d12_av1
