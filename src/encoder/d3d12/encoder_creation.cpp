// Making a D3d12VideoEncoder on a caller's Direct3D 12 device: the video encoder and its heap,
// a copy queue for the upload and a video encode queue, the fence and its event, and the buffers
// and textures the frame path reads.

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <utility>

#include "codec/h264/nal_unit.hpp"
#include "codec/hevc/hevc_nal_unit.hpp"
#include "codec/hevc/hevc_pps.hpp"
#include "codec/hevc/hevc_sps.hpp"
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
    av1::CodecConfiguration config_av1{0, 0};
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

// The parameter sets among the codec headers that the configuration must agree with: the last SPS
// and the last PPS unit given, each read or not (the PPS as far as its coding tools).
struct HevcParameterSets {
    bool sps_given = false;
    std::optional<codec::hevc::HevcSps> sps;
    bool pps_given = false;
    std::optional<codec::hevc::HevcPps> pps;
};

HevcParameterSets hevc_parameter_sets(std::span<const std::uint8_t> headers) {
    HevcParameterSets found;
    const auto units = codec::h264::split_annex_b(headers);
    if (!units) return found;
    for (const auto unit : *units) {
        const auto nal = codec::hevc::parse_hevc_nal_header(unit);
        if (!nal) continue;
        if (nal->kind == codec::hevc::HevcNalKind::Sps) {
            found.sps_given = true;
            auto sps = codec::hevc::HevcSps::parse(nal->rbsp.span());
            found.sps = sps ? std::optional(*sps) : std::nullopt;
        } else if (nal->kind == codec::hevc::HevcNalKind::Pps) {
            found.pps_given = true;
            auto pps = codec::hevc::HevcPps::parse_tools(nal->rbsp.span());
            found.pps = pps ? std::optional(*pps) : std::nullopt;
        }
    }
    return found;
}

// The block sizes of the sequence parameter set, as the driver names them; none with sizes it
// cannot name.
std::optional<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC> hevc_sps_sizes(const codec::hevc::HevcSps& sps) {
    const std::uint32_t min_cb = sps.log2_min_luma_coding_block_size;
    const std::uint32_t ctb = min_cb + sps.log2_diff_max_min_luma_coding_block_size;
    const std::uint32_t min_tb = sps.log2_min_luma_transform_block_size;
    const std::uint32_t max_tb = min_tb + sps.log2_diff_max_min_luma_transform_block_size;
    if (min_cb < 3 || ctb > 6 || min_tb < 2 || max_tb > 5 || sps.max_transform_hierarchy_depth_inter > 255 ||
        sps.max_transform_hierarchy_depth_intra > 255) {
        return std::nullopt;
    }
    return D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC{
        D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_NONE,
        static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE>(min_cb - 3),
        static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE>(ctb - 3),
        static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE>(min_tb - 2),
        static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE>(max_tb - 2),
        static_cast<UCHAR>(sps.max_transform_hierarchy_depth_inter),
        static_cast<UCHAR>(sps.max_transform_hierarchy_depth_intra)};
}

// A coding tool that the parameter sets turn on or off and the configuration must turn on or off
// alike, since the driver writes the slice data by the configuration (the expected SPS and PPS
// values of D3D12_Video_Encoding_H264_HEVC.md: amp_enabled_flag, sample_adaptive_offset_enabled_flag,
// transform_skip_enabled_flag, constrained_intra_pred_flag and pps_loop_filter_across_slices_enabled_flag
// are "based on" these flags); with the support flags by which the driver can take it on or
// requires it.
struct HevcTool {
    bool on;
    std::uint32_t flag;       // D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAGS
    std::uint32_t supported;  // D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAGS, any of them
    std::uint32_t required;
    const char* name;
};

// The configuration flags of the parameter sets, if the driver can go with every one of them.
// Without an SPS asymmetric motion partitions are on exactly when the driver requires them; without
// a PPS its tools stay off and loop filtering crosses slices.
Result<std::uint32_t, EncodeError> hevc_configuration_flags(const HevcParameterSets& sets, std::uint32_t support) {
    const codec::hevc::HevcSps* sps = sets.sps ? &*sets.sps : nullptr;
    const codec::hevc::HevcPps* pps = sets.pps ? &*sets.pps : nullptr;
    constexpr std::uint32_t kAmpRequired = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_ASYMETRIC_MOTION_PARTITION_REQUIRED;
    const HevcTool tools[] = {
        {sps != nullptr ? sps->amp_enabled_flag : (support & kAmpRequired) != 0,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_ASYMETRIC_MOTION_PARTITION,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_ASYMETRIC_MOTION_PARTITION_SUPPORT | kAmpRequired,
         kAmpRequired, "D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_ASYMETRIC_MOTION_PARTITION"},
        {sps != nullptr && sps->sample_adaptive_offset_enabled_flag,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_ENABLE_SAO_FILTER,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_SAO_FILTER_SUPPORT, 0,
         "D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_ENABLE_SAO_FILTER"},
        {pps != nullptr && pps->transform_skip_enabled_flag,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_ENABLE_TRANSFORM_SKIPPING,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_TRANSFORM_SKIP_SUPPORT, 0,
         "D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_ENABLE_TRANSFORM_SKIPPING"},
        {pps != nullptr && pps->constrained_intra_pred_flag,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_CONSTRAINED_INTRAPREDICTION,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_CONSTRAINED_INTRAPREDICTION_SUPPORT, 0,
         "D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_CONSTRAINED_INTRAPREDICTION"},
        {pps != nullptr && !pps->pps_loop_filter_across_slices_enabled_flag,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_DISABLE_LOOP_FILTER_ACROSS_SLICES,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_DISABLING_LOOP_FILTER_ACROSS_SLICES_SUPPORT, 0,
         "D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_DISABLE_LOOP_FILTER_ACROSS_SLICES"},
    };
    std::uint32_t flags = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_NONE;
    for (const HevcTool& tool : tools) {
        if (tool.on ? (support & tool.supported) == 0 : (support & tool.required) != 0) {
            return Err(EncodeError::unsupported().at(tool.name));
        }
        if (tool.on) flags |= tool.flag;
    }
    return flags;
}

// The HEVC block sizes and flags: those of the parameter sets the packets carry, which the driver
// must take; without an SPS, the first candidate it takes. Parameter sets that no configuration
// can describe (unreadable, or block sizes the driver cannot name) give no encoder.
Status<EncodeError> choose_hevc_config(ID3D12VideoDevice3& video, const D3d12EncoderSettings& s, CodecDescription& d,
                                       D3d12VideoEncoder::Gpu& g) {
    const HevcParameterSets sets = hevc_parameter_sets(s.codec_headers.span());
    std::optional<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC> from_sps;
    if (sets.sps) from_sps = hevc_sps_sizes(*sets.sps);
    if ((sets.sps_given && !from_sps) || (sets.pps_given && !sets.pps)) {
        return Err(EncodeError::unsupported().at("D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC"));
    }
    const std::span<const D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC> candidates =
        from_sps ? std::span<const D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC>(&*from_sps, 1)
                 : std::span(kHevcCandidates);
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
        const auto flags = hevc_configuration_flags(sets, static_cast<std::uint32_t>(asked.SupportFlags));
        if (!flags.ok()) return Err(flags.error());
        g.hevc_config = {static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAGS>(*flags),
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

// The AV1 features a sequence header decides: the tools it turns on, which the configuration must
// turn on too or the driver would code its frames without them (a header that forces screen content
// tools gives every frame palettes), and those it leaves to the frames. A feature the driver
// requires must be on or left to the frames, or the frames it codes with it would not decode.
struct Av1HeaderFeatures {
    std::uint32_t on = 0;
    std::uint32_t allowed = 0;
};

Av1HeaderFeatures av1_header_features(const codec::av1::Av1SequenceHeader& h) {
    // Palettes and intra block copy need allow_screen_content_tools, which a header that forces
    // screen content tools off never lets a frame set.
    constexpr std::uint32_t kScreenContent = av1::kFeaturePalette | av1::kFeatureIntraBlockCopy;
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
        {h.enable_cdef, av1::kFeatureCdef},
        {h.enable_ref_frame_mvs, av1::kFeatureRefFrameMvs},
        {h.enable_order_hint, av1::kFeatureOrderHint},
    };
    Av1HeaderFeatures features;
    std::uint32_t decided = kScreenContent;
    for (const auto& [on, feature] : tools) {
        decided |= feature;
        if (on) features.on |= feature;
    }
    const bool screen_content = h.seq_force_screen_content_tools != 0;
    if (screen_content && h.seq_force_screen_content_tools != codec::av1::kSelectScreenContentTools) {
        features.on |= av1::kFeaturePalette;
    }
    features.allowed = ~decided | features.on | (screen_content ? kScreenContent : 0);
    return features;
}

// The transform mode of key frames, one the driver lists for them (SupportedTxModes is indexed by
// frame type). A coded-lossless frame (base_q_idx 0 without quantiser deltas) has TxMode ONLY_4X4,
// which its header implies (AV1 read_tx_mode()), so the driver is asked for ONLY4x4; any other
// frame says SELECT or LARGEST in its tx_mode_select. Without the mode the frames need listed
// there is no encoder.
std::optional<std::uint32_t> av1_key_tx_mode(const av1::CodecConfigurationSupport& limits, bool lossless) {
    const std::uint32_t listed = limits.SupportedTxModes[av1::kFrameTypeKey];
    if (lossless) {
        return (listed & av1::kTxModeFlagOnly4x4) != 0 ? std::optional(av1::kTxModeOnly4x4) : std::nullopt;
    }
    if ((listed & av1::kTxModeFlagSelect) != 0) return av1::kTxModeSelect;
    if ((listed & av1::kTxModeFlagLargest) != 0) return av1::kTxModeLargest;
    return std::nullopt;
}

// The AV1 configuration: the features the caller's sequence header turns on, which the driver must
// support, with those it requires, which the header must allow; its order hint bits; and the key
// frames' transform mode.
Status<EncodeError> choose_av1_features(ID3D12VideoDevice3& video, const D3d12EncoderSettings& s,
                                        const codec::av1::Av1SequenceHeader& sequence, CodecDescription& d,
                                        D3d12VideoEncoder::Gpu& g) {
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
    const Av1HeaderFeatures header = av1_header_features(sequence);
    if ((header.on & ~limits.SupportedFeatureFlags) != 0) {
        return Err(EncodeError::unsupported().at("D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT.SupportedFeatureFlags"));
    }
    if ((limits.RequiredFeatureFlags & ~header.allowed) != 0) {
        return Err(EncodeError::unsupported().at("D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT.RequiredFeatureFlags"));
    }
    const auto tx_mode = av1_key_tx_mode(limits, av1_base_q_index(s) == 0);
    if (!tx_mode) {
        return Err(EncodeError::unsupported().at("D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT.SupportedTxModes"));
    }
    g.av1_key_tx_mode = *tx_mode;
    g.av1_features = header.on | limits.RequiredFeatureFlags;
    d.config_av1.FeatureFlags = g.av1_features;
    // Without order hints the value is not used; the syntax element's range starts at 0.
    d.config_av1.OrderHintBitsMinus1 = sequence.OrderHintBits > 0 ? sequence.OrderHintBits - 1 : 0;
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
        if (auto chosen = choose_av1_features(video, s, *sequence, d, g); !chosen.ok()) return Err(chosen.error());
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
    // Features the configuration carries are used by every frame, and its header says so, as it
    // says the transform mode the driver is asked for.
    const std::uint32_t features = gpu->av1_features;
    const std::uint32_t tx_mode = gpu->av1_key_tx_mode;
    std::unique_ptr<D3d12VideoEncoder> made(new D3d12VideoEncoder(settings, std::move(gpu)));
    made->av1_sequence_ = sequence;
    made->av1_asked_.reduced_tx_set = (features & av1::kFeatureReducedTxSet) != 0;
    made->av1_asked_.allow_screen_content_tools = (features & av1::kFeaturePalette) != 0;
    made->av1_asked_.TxMode = tx_mode == av1::kTxModeSelect    ? codec::av1::Av1TxMode::Select
                              : tx_mode == av1::kTxModeLargest ? codec::av1::Av1TxMode::Largest
                                                               : codec::av1::Av1TxMode::Only4x4;
    return made;
}

}  // namespace tavrinel::encoder::d3d12
