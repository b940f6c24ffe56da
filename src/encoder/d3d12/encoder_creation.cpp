// Making a D3d12VideoEncoder on a caller's Direct3D 12 device: the video encoder and its heap,
// a copy queue for the upload and a video encode queue, the fence and its event, and the buffers
// and textures the frame path reads.

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <utility>

#include "codec/hevc/hevc_slice_header.hpp"
#include "encoder/d3d12/d3d12_video_encoder.hpp"
#include "encoder/d3d12/encoder_gpu.hpp"

namespace tavrinel::encoder::d3d12 {

using platform::ComPtr;

namespace {

namespace av1 = platform::d3d12_av1;

constexpr std::uint32_t kRowPitchAlignment = 256;      // D3D12_TEXTURE_DATA_PITCH_ALIGNMENT
constexpr std::uint64_t kPlacementAlignment = 512;     // D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT
constexpr std::uint32_t kMaxSide = 8192;               // beyond every level the encoder asks for

std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

D3D12_RESOURCE_DESC buffer_desc(std::uint64_t size) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    return desc;
}

D3D12_RESOURCE_DESC nv12_desc(std::uint32_t width, std::uint32_t height, std::uint16_t slices) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = slices;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    return desc;
}

// Upload buffers stay in the generic read state their heap requires. Buffers the CPU reads after
// the video encoder wrote them go through barriers, which a read-back heap forbids: they live in
// a custom heap the CPU reads through its cache, in the GPU's local memory pool.
Result<ComPtr<ID3D12Resource>, EncodeError> committed(ID3D12Device& device, D3D12_HEAP_TYPE heap_type,
                                                      const D3D12_RESOURCE_DESC& desc) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = heap_type;
    if (heap_type == D3D12_HEAP_TYPE_CUSTOM) {
        heap.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_WRITE_BACK;
        heap.MemoryPoolPreference = D3D12_MEMORY_POOL_L0;
    }
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    const auto state =
        heap_type == D3D12_HEAP_TYPE_UPLOAD ? D3D12_RESOURCE_STATE_GENERIC_READ : D3D12_RESOURCE_STATE_COMMON;
    ComPtr<ID3D12Resource> resource;
    const HRESULT hr = device.CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                      IID_ID3D12Resource, resource.put_void());
    if (FAILED(hr) || !resource) return Err(call_failed(hr, "ID3D12Device::CreateCommittedResource"));
    return resource;
}

// A queue of the type with its allocator.
Status<EncodeError> make_queue(ID3D12Device& device, D3D12_COMMAND_LIST_TYPE type, ComPtr<ID3D12CommandQueue>& queue,
                               ComPtr<ID3D12CommandAllocator>& allocator) {
    const D3D12_COMMAND_QUEUE_DESC desc{type, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    if (HRESULT hr = device.CreateCommandQueue(&desc, IID_ID3D12CommandQueue, queue.put_void()); FAILED(hr) || !queue) {
        return Err(call_failed(hr, "ID3D12Device::CreateCommandQueue"));
    }
    if (HRESULT hr = device.CreateCommandAllocator(type, IID_ID3D12CommandAllocator, allocator.put_void());
        FAILED(hr) || !allocator) {
        return Err(call_failed(hr, "ID3D12Device::CreateCommandAllocator"));
    }
    return {};
}

// The HEVC block sizes to offer the driver, in order: the first it takes is used (the candidates and
// their order of a public Direct3D 12 encoder, including the 64x64 coding tree blocks that some
// hardware requires).
constexpr D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC kHevcCandidates[] = {
    {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_NONE, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_8x8,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_32x32, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_4x4,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_32x32, 3, 3},
    {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_NONE, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_8x8,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_32x32, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_4x4,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_32x32, 0, 0},
    {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_NONE, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_8x8,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_32x32, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_4x4,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_32x32, 2, 2},
    {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_NONE, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_8x8,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_64x64, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_4x4,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_32x32, 2, 2},
    {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_NONE, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_8x8,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_64x64, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_4x4,
     D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_32x32, 4, 4},
};

// The codec's profile, level and configuration as the driver's descriptions take them; the
// descriptions point into this.
struct CodecDescription {
    D3D12_VIDEO_ENCODER_PROFILE_H264 profile264 = D3D12_VIDEO_ENCODER_PROFILE_H264_MAIN;
    D3D12_VIDEO_ENCODER_PROFILE_HEVC profile265 = D3D12_VIDEO_ENCODER_PROFILE_HEVC_MAIN;
    std::uint32_t profile_av1 = av1::kProfileMain;
    D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_H264 config264{};
    av1::CodecConfiguration config_av1{0, 7};
    D3D12_VIDEO_ENCODER_LEVELS_H264 level264 = D3D12_VIDEO_ENCODER_LEVELS_H264_41;
    D3D12_VIDEO_ENCODER_LEVEL_TIER_CONSTRAINTS_HEVC level265{D3D12_VIDEO_ENCODER_LEVELS_HEVC_41,
                                                             D3D12_VIDEO_ENCODER_TIER_HEVC_MAIN};
    av1::LevelTierConstraints level_av1{av1::kLevel4_1, av1::kTierMain};
    D3D12_VIDEO_ENCODER_CODEC codec = D3D12_VIDEO_ENCODER_CODEC_H264;
    D3D12_VIDEO_ENCODER_PROFILE_DESC profile{};
    D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION config{};
    D3D12_VIDEO_ENCODER_LEVEL_SETTING level{};

    // Every union ({DataSize, one pointer per codec}) holds its pointer in one place.
    CodecDescription(Codec c, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC& config265) {
        void* p = &profile264;
        void* k = &config264;
        void* l = &level264;
        UINT p_size = sizeof(profile264), k_size = sizeof(config264), l_size = sizeof(level264);
        if (c == Codec::Hevc) {
            codec = D3D12_VIDEO_ENCODER_CODEC_HEVC;
            p = &profile265, k = &config265, l = &level265;
            p_size = sizeof(profile265), k_size = sizeof(config265), l_size = sizeof(level265);
        } else if (c == Codec::Av1) {
            // Debian 12's d3d12video.h names H.264 and HEVC only, and a cast to a value the
            // enumeration does not name is unspecified: the AV1 value goes in by representation.
            codec = std::bit_cast<D3D12_VIDEO_ENCODER_CODEC>(av1::kCodecAv1);
            p = &profile_av1, k = &config_av1, l = &level_av1;
            p_size = sizeof(profile_av1), k_size = sizeof(config_av1), l_size = sizeof(level_av1);
        }
        profile.DataSize = p_size;
        profile.pH264Profile = static_cast<D3D12_VIDEO_ENCODER_PROFILE_H264*>(p);
        config.DataSize = k_size;
        config.pH264Config = static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_H264*>(k);
        level.DataSize = l_size;
        level.pH264LevelSetting = static_cast<D3D12_VIDEO_ENCODER_LEVELS_H264*>(l);
    }
    CodecDescription(const CodecDescription&) = delete;
};

// The block sizes of the sequence parameter set, as the driver names them; none with sizes it
// cannot name.
std::optional<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC> hevc_sps_sizes(const codec::hevc::HevcSps* sps) {
    if (sps == nullptr) return std::nullopt;
    const std::uint32_t min_cb = sps->log2_min_luma_coding_block_size;
    const std::uint32_t ctb = min_cb + sps->log2_diff_max_min_luma_coding_block_size;
    const std::uint32_t min_tb = sps->log2_min_luma_transform_block_size;
    const std::uint32_t max_tb = min_tb + sps->log2_diff_max_min_luma_transform_block_size;
    if (min_cb < 3 || ctb > 6 || min_tb < 2 || max_tb > 5 || sps->max_transform_hierarchy_depth_inter > 255 ||
        sps->max_transform_hierarchy_depth_intra > 255) {
        return std::nullopt;
    }
    return D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC{
        D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_NONE,
        static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE>(min_cb - 3),
        static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE>(ctb - 3),
        static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE>(min_tb - 2),
        static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE>(max_tb - 2),
        static_cast<UCHAR>(sps->max_transform_hierarchy_depth_inter),
        static_cast<UCHAR>(sps->max_transform_hierarchy_depth_intra)};
}

// The HEVC block sizes: those of the sequence parameter set the packets carry, which the driver
// must take; without one, the first candidate it takes. Asymmetric motion partitions are enabled
// when the driver requires them (a configuration without them fails to create on such drivers),
// which a sequence parameter set that turns them off cannot go with.
Status<EncodeError> choose_hevc_config(ID3D12VideoDevice3& video, const D3d12EncoderSettings& s, CodecDescription& d,
                                       D3d12VideoEncoder::Gpu& g) {
    const auto sps = codec::hevc::hevc_parameter_sets_from_config(s.codec_headers.span()).first;
    const auto from_sps = hevc_sps_sizes(sps ? &*sps : nullptr);
    const std::span<const D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC> candidates =
        from_sps ? std::span(&*from_sps, 1) : std::span(kHevcCandidates);
    for (const auto& candidate : candidates) {
        auto asked = candidate;
        D3D12_FEATURE_DATA_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT support{};
        support.Codec = d.codec;
        support.Profile = d.profile;
        support.CodecSupportLimits.DataSize = sizeof(asked);
        support.CodecSupportLimits.pHEVCSupport = &asked;
        if (FAILED(video.CheckFeatureSupport(D3D12_FEATURE_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT, &support,
                                             sizeof(support))) ||
            !support.IsSupported) {
            continue;
        }
        std::uint32_t flags = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_NONE;
        if ((static_cast<std::uint32_t>(asked.SupportFlags) &
             D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_ASYMETRIC_MOTION_PARTITION_REQUIRED) != 0) {
            if (from_sps && !sps->amp_enabled_flag) {
                return Err(EncodeError::unsupported().at(
                    "D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_ASYMETRIC_MOTION_PARTITION_REQUIRED"));
            }
            flags |= D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_ASYMETRIC_MOTION_PARTITION;
        }
        g.hevc_config = {static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAGS>(flags),
                         candidate.MinLumaCodingUnitSize,
                         candidate.MaxLumaCodingUnitSize,
                         candidate.MinLumaTransformUnitSize,
                         candidate.MaxLumaTransformUnitSize,
                         candidate.max_transform_hierarchy_depth_inter,
                         candidate.max_transform_hierarchy_depth_intra};
        return {};
    }
    return Err(EncodeError::unsupported().at("D3D12_FEATURE_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT"));
}

// The features of the AV1 sequence header that turn a tool on or off; a feature the driver
// requires must be on there, or the frames it codes with it would not decode.
std::uint32_t av1_features_allowed_by(const codec::av1::Av1SequenceHeader& h) {
    std::uint32_t allowed = ~(av1::kFeatureSuperblock128 | av1::kFeatureFilterIntra | av1::kFeatureIntraEdgeFilter |
                              av1::kFeatureInterintraCompound | av1::kFeatureMaskedCompound | av1::kFeatureWarpedMotion |
                              av1::kFeatureDualFilter | av1::kFeatureJntComp | av1::kFeatureSuperResolution |
                              av1::kFeatureLoopRestoration | av1::kFeaturePalette | av1::kFeatureCdef |
                              av1::kFeatureIntraBlockCopy | av1::kFeatureRefFrameMvs | av1::kFeatureOrderHint);
    const std::pair<bool, std::uint32_t> tools[] = {
        {h.use_128x128_superblock, av1::kFeatureSuperblock128},
        {h.enable_filter_intra, av1::kFeatureFilterIntra},
        {h.enable_intra_edge_filter, av1::kFeatureIntraEdgeFilter},
        {h.enable_interintra_compound, av1::kFeatureInterintraCompound},
        {h.enable_masked_compound, av1::kFeatureMaskedCompound},
        {h.enable_warped_motion, av1::kFeatureWarpedMotion},
        {h.enable_dual_filter, av1::kFeatureDualFilter},
        {h.enable_jnt_comp, av1::kFeatureJntComp},
        {h.enable_superres, av1::kFeatureSuperResolution},
        {h.enable_restoration, av1::kFeatureLoopRestoration},
        // Palettes and intra block copy need allow_screen_content_tools, which a header that forces
        // screen content tools off never lets a frame set.
        {h.seq_force_screen_content_tools != 0, av1::kFeaturePalette | av1::kFeatureIntraBlockCopy},
        {h.enable_cdef, av1::kFeatureCdef},
        {h.enable_ref_frame_mvs, av1::kFeatureRefFrameMvs},
        {h.enable_order_hint, av1::kFeatureOrderHint},
    };
    for (const auto& [on, feature] : tools) {
        if (on) allowed |= feature;
    }
    return allowed;
}

// The transform mode of key frames: one the driver lists for them that a lossy frame header can
// say (tx_mode_select: SELECT or LARGEST; ONLY_4X4 is for lossless frames alone).
std::optional<std::uint32_t> av1_key_tx_mode(const av1::CodecConfigurationSupport& limits) {
    const std::uint32_t listed = limits.SupportedTxModes[av1::kFrameTypeKey];  // indexed by frame type
    if ((listed & av1::kTxModeFlagSelect) != 0) return av1::kTxModeSelect;
    if ((listed & av1::kTxModeFlagLargest) != 0) return av1::kTxModeLargest;
    return std::nullopt;
}

// The AV1 features: exactly those the driver requires, which it must also support and the
// caller's sequence header must allow; and the key frames' transform mode.
Status<EncodeError> choose_av1_features(ID3D12VideoDevice3& video, const codec::av1::Av1SequenceHeader& sequence,
                                        CodecDescription& d, D3d12VideoEncoder::Gpu& g) {
    av1::CodecConfigurationSupport limits{};
    D3D12_FEATURE_DATA_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT support{};
    support.Codec = d.codec;
    support.Profile = d.profile;
    support.CodecSupportLimits.DataSize = sizeof(limits);
    support.CodecSupportLimits.pH264Support =  // the union's AV1 member sits here
        reinterpret_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_H264*>(&limits);
    if (FAILED(video.CheckFeatureSupport(D3D12_FEATURE_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT, &support,
                                         sizeof(support))) ||
        !support.IsSupported || (limits.RequiredFeatureFlags & ~limits.SupportedFeatureFlags) != 0) {
        return Err(EncodeError::unsupported().at("D3D12_FEATURE_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT"));
    }
    if ((limits.RequiredFeatureFlags & ~av1_features_allowed_by(sequence)) != 0) {
        return Err(EncodeError::unsupported().at("D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT.RequiredFeatureFlags"));
    }
    const auto tx_mode = av1_key_tx_mode(limits);
    if (!tx_mode) {
        return Err(EncodeError::unsupported().at("D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT.SupportedTxModes"));
    }
    g.av1_key_tx_mode = *tx_mode;
    g.av1_features = limits.RequiredFeatureFlags;
    d.config_av1.FeatureFlags = limits.RequiredFeatureFlags;
    return {};
}

// Whether the driver takes the whole configuration; answers whether its reconstructed pictures
// may be ordinary textures.
Result<bool, EncodeError> check_support(ID3D12VideoDevice3& video, const D3d12EncoderSettings& s, CodecDescription& d) {
    SequenceStorage storage;
    const D3D12_VIDEO_ENCODER_PICTURE_RESOLUTION_DESC resolution{s.width, s.height};
    D3D12_FEATURE_DATA_VIDEO_ENCODER_RESOLUTION_SUPPORT_LIMITS limits{};
    D3D12_FEATURE_DATA_VIDEO_ENCODER_SUPPORT support{};
    support.Codec = d.codec;
    support.InputFormat = DXGI_FORMAT_NV12;
    support.CodecConfiguration = d.config;
    support.CodecGopSequence = gop_of(s, storage);
    support.RateControl = rate_control_of(s, storage);
    support.IntraRefresh = s.intra_refresh_period > 0 && s.codec != Codec::Av1
                               ? D3D12_VIDEO_ENCODER_INTRA_REFRESH_MODE_ROW_BASED
                               : D3D12_VIDEO_ENCODER_INTRA_REFRESH_MODE_NONE;
    support.SubregionFrameEncoding = D3D12_VIDEO_ENCODER_FRAME_SUBREGION_LAYOUT_MODE_FULL_FRAME;
    support.ResolutionsListCount = 1;
    support.pResolutionList = &resolution;
    support.MaxReferenceFramesInDPB = s.reconstructed_pictures ? 1 : 0;
    // The suggestions are written into copies of the profile and level, not into the ones in use.
    D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC unused{};
    CodecDescription suggested(s.codec, unused);
    support.SuggestedProfile = suggested.profile;
    support.SuggestedLevel = suggested.level;
    support.pResolutionDependentSupport = &limits;
    if (FAILED(video.CheckFeatureSupport(D3D12_FEATURE_VIDEO_ENCODER_SUPPORT, &support, sizeof(support))) ||
        (support.SupportFlags & D3D12_VIDEO_ENCODER_SUPPORT_FLAG_GENERAL_SUPPORT_OK) == 0) {
        return Err(EncodeError::unsupported().at("D3D12_FEATURE_VIDEO_ENCODER_SUPPORT"));
    }
    return (static_cast<std::uint32_t>(support.SupportFlags) & av1::kReadableReconstructedPictures) != 0;
}

// The size of the encoder's own metadata buffer, rounded up to the alignment the driver asks for,
// and the alignment of the bitstream buffer's size and frame offset.
Status<EncodeError> resource_requirements(ID3D12VideoDevice3& video, const D3d12EncoderSettings& s, CodecDescription& d,
                                          D3d12VideoEncoder::Gpu& g) {
    D3D12_FEATURE_DATA_VIDEO_ENCODER_RESOURCE_REQUIREMENTS needs{};
    needs.Codec = d.codec;
    needs.Profile = d.profile;
    needs.InputFormat = DXGI_FORMAT_NV12;
    needs.PictureTargetResolution = {s.width, s.height};
    if (FAILED(video.CheckFeatureSupport(D3D12_FEATURE_VIDEO_ENCODER_RESOURCE_REQUIREMENTS, &needs, sizeof(needs))) ||
        !needs.IsSupported || needs.MaxEncoderOutputMetadataBufferSize == 0) {
        return Err(EncodeError::unsupported().at("D3D12_FEATURE_VIDEO_ENCODER_RESOURCE_REQUIREMENTS"));
    }
    g.metadata_size =
        align_up(needs.MaxEncoderOutputMetadataBufferSize, std::max<UINT>(needs.EncoderMetadataBufferAccessAlignment, 1));
    g.bitstream_alignment = std::max<UINT>(needs.CompressedBitstreamBufferAccessAlignment, 1);
    return {};
}

// The video encoder and heap for the codec, at 4.1-class levels, NV12 input, with the block sizes,
// features and metadata size the driver answers; whether its reconstructed pictures are readable.
Result<bool, EncodeError> make_video_encoder(ID3D12VideoDevice3& video, const D3d12EncoderSettings& s,
                                             const std::optional<codec::av1::Av1SequenceHeader>& sequence,
                                             D3d12VideoEncoder::Gpu& g) {
    CodecDescription d(s.codec, g.hevc_config);
    D3D12_FEATURE_DATA_VIDEO_ENCODER_CODEC support{0, d.codec, FALSE};
    if (FAILED(video.CheckFeatureSupport(D3D12_FEATURE_VIDEO_ENCODER_CODEC, &support, sizeof(support))) ||
        !support.IsSupported) {
        return Err(EncodeError::unsupported().at("ID3D12VideoDevice::CheckFeatureSupport"));
    }
    if (s.codec == Codec::Hevc) {
        if (auto chosen = choose_hevc_config(video, s, d, g); !chosen.ok()) return Err(chosen.error());
    } else if (s.codec == Codec::Av1) {
        if (auto chosen = choose_av1_features(video, *sequence, d, g); !chosen.ok()) return Err(chosen.error());
    }
    auto readable = check_support(video, s, d);
    if (!readable.ok()) return Err(readable.error());
    if (auto needs = resource_requirements(video, s, d, g); !needs.ok()) return Err(needs.error());

    D3D12_VIDEO_ENCODER_DESC desc{};
    desc.EncodeCodec = d.codec;
    desc.EncodeProfile = d.profile;
    desc.InputFormat = DXGI_FORMAT_NV12;
    desc.CodecConfiguration = d.config;
    desc.MaxMotionEstimationPrecision = D3D12_VIDEO_ENCODER_MOTION_ESTIMATION_PRECISION_MODE_MAXIMUM;
    if (HRESULT hr = video.CreateVideoEncoder(&desc, IID_ID3D12VideoEncoder, g.encoder.put_void()); FAILED(hr) || !g.encoder) {
        return Err(call_failed(hr, "ID3D12VideoDevice3::CreateVideoEncoder"));
    }
    const D3D12_VIDEO_ENCODER_PICTURE_RESOLUTION_DESC resolution{s.width, s.height};
    D3D12_VIDEO_ENCODER_HEAP_DESC heap{};
    heap.EncodeCodec = desc.EncodeCodec;
    heap.EncodeProfile = desc.EncodeProfile;
    heap.EncodeLevel = d.level;
    heap.ResolutionsListCount = 1;
    heap.pResolutionList = &resolution;
    if (HRESULT hr = video.CreateVideoEncoderHeap(&heap, IID_ID3D12VideoEncoderHeap, g.heap.put_void());
        FAILED(hr) || !g.heap) {
        return Err(call_failed(hr, "ID3D12VideoDevice3::CreateVideoEncoderHeap"));
    }
    return *readable;
}

Status<EncodeError> make_lists(ID3D12Device& device, D3d12VideoEncoder::Gpu& g) {
    if (auto made = make_queue(device, D3D12_COMMAND_LIST_TYPE_COPY, g.copy_queue, g.copy_allocator); !made.ok()) return made;
    if (auto made = make_queue(device, D3D12_COMMAND_LIST_TYPE_VIDEO_ENCODE, g.encode_queue, g.encode_allocator);
        !made.ok()) {
        return made;
    }
    HRESULT hr = device.CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_COPY, g.copy_allocator.get(), nullptr,
                                          IID_ID3D12GraphicsCommandList, g.copy_list.put_void());
    if (FAILED(hr) || !g.copy_list) return Err(call_failed(hr, "ID3D12Device::CreateCommandList"));
    hr = device.CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_VIDEO_ENCODE, g.encode_allocator.get(), nullptr,
                                  IID_ID3D12VideoEncodeCommandList2, g.encode_list.put_void());
    if (FAILED(hr) || !g.encode_list) return Err(call_failed(hr, "ID3D12Device::CreateCommandList"));
    // Lists are made open; each frame resets them, which only a closed list allows.
    if (hr = g.copy_list->Close(); FAILED(hr)) return Err(call_failed(hr, "ID3D12GraphicsCommandList::Close"));
    if (hr = g.encode_list->Close(); FAILED(hr)) return Err(call_failed(hr, "ID3D12VideoEncodeCommandList2::Close"));
    if (hr = device.CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, g.fence.put_void()); FAILED(hr) || !g.fence) {
        return Err(call_failed(hr, "ID3D12Device::CreateFence"));
    }
    g.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g.event == nullptr) return Err(EncodeError::backend_failure().at("CreateEventW"));
    return {};
}

// Reconstructed pictures stay inside the video encoder unless the driver says they are readable.
Status<EncodeError> make_resources(ID3D12Device& device, const D3d12EncoderSettings& s, bool readable_references,
                                   D3d12VideoEncoder::Gpu& g) {
    const std::uint64_t frame = std::uint64_t{s.width} * s.height * 3 / 2;
    g.row_pitch = static_cast<std::uint32_t>(align_up(s.width, kRowPitchAlignment));
    g.chroma_offset = align_up(std::uint64_t{g.row_pitch} * s.height, kPlacementAlignment);
    // An intra frame above this size is beyond any encoder output at these levels. The driver
    // addresses the buffer in units of its alignment: the frame starts on one, the size is a
    // whole number of them.
    const std::uint64_t room = frame + 4096;
    if (s.bitstream_start_offset > std::numeric_limits<std::uint64_t>::max() - room - 2 * std::uint64_t{g.bitstream_alignment}) {
        return Err(EncodeError::invalid_input());
    }
    g.bitstream_offset = align_up(s.bitstream_start_offset, g.bitstream_alignment);
    g.bitstream_size = align_up(g.bitstream_offset + room, g.bitstream_alignment);
    struct Made {
        ComPtr<ID3D12Resource>& into;
        D3D12_HEAP_TYPE heap;
        D3D12_RESOURCE_DESC desc;
    };
    std::vector<Made> wanted{
        {g.input, D3D12_HEAP_TYPE_DEFAULT, nv12_desc(s.width, s.height, 1)},
        {g.upload, D3D12_HEAP_TYPE_UPLOAD, buffer_desc(g.chroma_offset + std::uint64_t{g.row_pitch} * (s.height / 2))},
        {g.metadata, D3D12_HEAP_TYPE_DEFAULT, buffer_desc(g.metadata_size)},
        {g.resolved, D3D12_HEAP_TYPE_CUSTOM, buffer_desc(kResolvedMetadataBufferBytes)},
        {g.bitstream, D3D12_HEAP_TYPE_CUSTOM, buffer_desc(g.bitstream_size)},
    };
    if (s.reconstructed_pictures && s.codec != Codec::Av1) {
        D3D12_RESOURCE_DESC references = nv12_desc(s.width, s.height, 2);
        if (!readable_references) {
            references.Flags = static_cast<D3D12_RESOURCE_FLAGS>(D3D12_RESOURCE_FLAG_VIDEO_ENCODE_REFERENCE_ONLY |
                                                                 D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);
        }
        wanted.push_back({g.reconstructed, D3D12_HEAP_TYPE_DEFAULT, references});
    }
    for (Made& m : wanted) {
        auto resource = committed(device, m.heap, m.desc);
        if (!resource.ok()) return Err(resource.error());
        m.into = std::move(resource).value();
    }
    return {};
}

}  // namespace

Result<std::unique_ptr<D3d12VideoEncoder>, EncodeError> D3d12VideoEncoder::create(ID3D12Device& device,
                                                                                  const D3d12EncoderSettings& settings) {
    if (settings.codec != Codec::H264 && settings.codec != Codec::Hevc && settings.codec != Codec::Av1) {
        return Err(EncodeError::unsupported());
    }
    if (settings.width == 0 || settings.height == 0 || settings.width % 2 != 0 || settings.height % 2 != 0 ||
        settings.width > kMaxSide || settings.height > kMaxSide || settings.frame_rate_den == 0 ||
        !settings.time_base.valid()) {
        return Err(EncodeError::invalid_input());
    }
    // AV1 frame headers are written against the sequence header, whose size is the encode size.
    std::optional<codec::av1::Av1SequenceHeader> sequence;
    if (settings.codec == Codec::Av1) {
        sequence = codec::av1::av1_sequence_header_from_config(settings.codec_headers.span());
        if (!sequence || sequence->max_frame_width_minus_1 + 1u != settings.width ||
            sequence->max_frame_height_minus_1 + 1u != settings.height) {
            return Err(EncodeError::invalid_input());
        }
    }
    auto gpu = std::make_unique<Gpu>();
    gpu->device = ComPtr<ID3D12Device>::retain(&device);
    ComPtr<ID3D12VideoDevice3> video;
    if (HRESULT hr = device.QueryInterface(IID_ID3D12VideoDevice3, video.put_void()); FAILED(hr) || !video) {
        return Err(EncodeError::unsupported().with_cause(hr, "ID3D12Device::QueryInterface(ID3D12VideoDevice3)"));
    }
    const auto readable_references = make_video_encoder(*video.get(), settings, sequence, *gpu);
    if (!readable_references.ok()) return Err(readable_references.error());
    if (auto made = make_lists(device, *gpu); !made.ok()) return Err(made.error());
    if (auto made = make_resources(device, settings, *readable_references, *gpu); !made.ok()) return Err(made.error());
    // Features the configuration carries are used by every frame, and its header says so.
    const std::uint32_t features = gpu->av1_features;
    std::unique_ptr<D3d12VideoEncoder> made(new D3d12VideoEncoder(settings, std::move(gpu)));
    made->av1_sequence_ = sequence;
    made->av1_asked_.reduced_tx_set = (features & av1::kFeatureReducedTxSet) != 0;
    made->av1_asked_.allow_screen_content_tools = (features & av1::kFeaturePalette) != 0;
    return made;
}

}  // namespace tavrinel::encoder::d3d12
