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
inline constexpr std::uint32_t kTxModeSelect = 2;             // D3D12_VIDEO_ENCODER_AV1_TX_MODE_SELECT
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
    // LoopFilter, LoopFilterDelta, Quantization, QuantizationDelta, CDEF (8-aligned, from 616).
    alignas(8) std::uint8_t FilterAndQuantization[536];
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
static_assert(offsetof(PictureControlCodecData, FilterAndQuantization) == 616);
static_assert(offsetof(PictureControlCodecData, QPMapValuesCount) == 1152);
static_assert(offsetof(PictureControlCodecData, pRateControlQPMap) == 1160);
static_assert(offsetof(PictureControlCodecData, Segmentation) == 1168);

}  // namespace tavrinel::platform::d3d12_av1
