// Making a D3d12VideoEncoder on a caller's Direct3D 12 device: the video encoder and its heap,
// a copy queue for the upload and a video encode queue, the fence and its event, and the buffers
// and textures the frame path reads.

#include <utility>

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

// The video encoder and heap for the codec, at 4.1-class levels, NV12 input.
Status<EncodeError> make_video_encoder(ID3D12VideoDevice3& video, const D3d12EncoderSettings& s,
                                       D3d12VideoEncoder::Gpu& g) {
    D3D12_VIDEO_ENCODER_PROFILE_H264 profile264 = D3D12_VIDEO_ENCODER_PROFILE_H264_MAIN;
    D3D12_VIDEO_ENCODER_PROFILE_HEVC profile265 = D3D12_VIDEO_ENCODER_PROFILE_HEVC_MAIN;
    std::uint32_t profile_av1 = av1::kProfileMain;
    D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_H264 config264{};
    D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC config265{
        D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_NONE, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_8x8,
        D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_32x32, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_4x4,
        D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_TUSIZE_32x32, 0, 0};
    av1::CodecConfiguration config_av1{0, 7};
    D3D12_VIDEO_ENCODER_LEVELS_H264 level264 = D3D12_VIDEO_ENCODER_LEVELS_H264_41;
    D3D12_VIDEO_ENCODER_LEVEL_TIER_CONSTRAINTS_HEVC level265{D3D12_VIDEO_ENCODER_LEVELS_HEVC_41,
                                                             D3D12_VIDEO_ENCODER_TIER_HEVC_MAIN};
    av1::LevelTierConstraints level_av1{av1::kLevel4_1, av1::kTierMain};
    void* profile = &profile264;
    void* config = &config264;
    void* level = &level264;
    UINT profile_size = sizeof(profile264), config_size = sizeof(config264), level_size = sizeof(level264);
    std::uint32_t codec = 0;
    if (s.codec == Codec::Hevc) {
        codec = 1;
        profile = &profile265, config = &config265, level = &level265;
        profile_size = sizeof(profile265), config_size = sizeof(config265), level_size = sizeof(level265);
    } else if (s.codec == Codec::Av1) {
        codec = av1::kCodecAv1;
        profile = &profile_av1, config = &config_av1, level = &level_av1;
        profile_size = sizeof(profile_av1), config_size = sizeof(config_av1), level_size = sizeof(level_av1);
    }
    D3D12_FEATURE_DATA_VIDEO_ENCODER_CODEC support{0, static_cast<D3D12_VIDEO_ENCODER_CODEC>(codec), FALSE};
    if (FAILED(video.CheckFeatureSupport(D3D12_FEATURE_VIDEO_ENCODER_CODEC, &support, sizeof(support))) ||
        !support.IsSupported) {
        return Err(EncodeError::unsupported().at("ID3D12VideoDevice::CheckFeatureSupport"));
    }
    // Every union below ({DataSize, one pointer per codec}) holds its pointer in one place.
    D3D12_VIDEO_ENCODER_DESC desc{};
    desc.EncodeCodec = static_cast<D3D12_VIDEO_ENCODER_CODEC>(codec);
    desc.EncodeProfile.DataSize = profile_size;
    desc.EncodeProfile.pH264Profile = static_cast<D3D12_VIDEO_ENCODER_PROFILE_H264*>(profile);
    desc.InputFormat = DXGI_FORMAT_NV12;
    desc.CodecConfiguration.DataSize = config_size;
    desc.CodecConfiguration.pH264Config = static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_H264*>(config);
    desc.MaxMotionEstimationPrecision = D3D12_VIDEO_ENCODER_MOTION_ESTIMATION_PRECISION_MODE_MAXIMUM;
    if (HRESULT hr = video.CreateVideoEncoder(&desc, IID_ID3D12VideoEncoder, g.encoder.put_void()); FAILED(hr) || !g.encoder) {
        return Err(call_failed(hr, "ID3D12VideoDevice3::CreateVideoEncoder"));
    }
    const D3D12_VIDEO_ENCODER_PICTURE_RESOLUTION_DESC resolution{s.width, s.height};
    D3D12_VIDEO_ENCODER_HEAP_DESC heap{};
    heap.EncodeCodec = desc.EncodeCodec;
    heap.EncodeProfile = desc.EncodeProfile;
    heap.EncodeLevel.DataSize = level_size;
    heap.EncodeLevel.pH264LevelSetting = static_cast<D3D12_VIDEO_ENCODER_LEVELS_H264*>(level);
    heap.ResolutionsListCount = 1;
    heap.pResolutionList = &resolution;
    if (HRESULT hr = video.CreateVideoEncoderHeap(&heap, IID_ID3D12VideoEncoderHeap, g.heap.put_void());
        FAILED(hr) || !g.heap) {
        return Err(call_failed(hr, "ID3D12VideoDevice3::CreateVideoEncoderHeap"));
    }
    return {};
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

Status<EncodeError> make_resources(ID3D12Device& device, const D3d12EncoderSettings& s, D3d12VideoEncoder::Gpu& g) {
    const std::uint64_t frame = std::uint64_t{s.width} * s.height * 3 / 2;
    g.row_pitch = static_cast<std::uint32_t>(align_up(s.width, kRowPitchAlignment));
    g.chroma_offset = align_up(std::uint64_t{g.row_pitch} * s.height, kPlacementAlignment);
    // An intra frame above this size is beyond any encoder output at these levels.
    g.bitstream_size = s.bitstream_start_offset + frame + 4096;
    struct Made {
        ComPtr<ID3D12Resource>& into;
        D3D12_HEAP_TYPE heap;
        D3D12_RESOURCE_DESC desc;
    };
    std::vector<Made> wanted{
        {g.input, D3D12_HEAP_TYPE_DEFAULT, nv12_desc(s.width, s.height, 1)},
        {g.upload, D3D12_HEAP_TYPE_UPLOAD, buffer_desc(g.chroma_offset + std::uint64_t{g.row_pitch} * (s.height / 2))},
        {g.metadata, D3D12_HEAP_TYPE_DEFAULT, buffer_desc(kMetadataBufferBytes)},
        {g.resolved, D3D12_HEAP_TYPE_CUSTOM, buffer_desc(kMetadataBufferBytes)},
        {g.bitstream, D3D12_HEAP_TYPE_CUSTOM, buffer_desc(g.bitstream_size)},
    };
    if (s.reconstructed_pictures && s.codec != Codec::Av1) {
        wanted.push_back({g.reconstructed, D3D12_HEAP_TYPE_DEFAULT, nv12_desc(s.width, s.height, 2)});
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
    auto gpu = std::make_unique<Gpu>();
    gpu->device = ComPtr<ID3D12Device>::retain(&device);
    ComPtr<ID3D12VideoDevice3> video;
    if (HRESULT hr = device.QueryInterface(IID_ID3D12VideoDevice3, video.put_void()); FAILED(hr) || !video) {
        return Err(EncodeError::unsupported().with_cause(hr, "ID3D12Device::QueryInterface(ID3D12VideoDevice3)"));
    }
    if (auto made = make_video_encoder(*video.get(), settings, *gpu); !made.ok()) return Err(made.error());
    if (auto made = make_lists(device, *gpu); !made.ok()) return Err(made.error());
    if (auto made = make_resources(device, settings, *gpu); !made.ok()) return Err(made.error());
    return std::unique_ptr<D3d12VideoEncoder>(new D3d12VideoEncoder(settings, std::move(gpu)));
}

}  // namespace tavrinel::encoder::d3d12
