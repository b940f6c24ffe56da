#pragma once
// The Direct3D objects of a D3d12VideoEncoder, shared by its creation and its frame path.

#include <algorithm>
#include <cstdint>
#include <variant>

#include "encoder/d3d12/d3d12_video_encoder.hpp"

namespace tavrinel::encoder::d3d12 {

struct D3d12VideoEncoder::Gpu {
    platform::ComPtr<ID3D12Device> device;
    platform::ComPtr<ID3D12VideoEncoder> encoder;
    platform::ComPtr<ID3D12VideoEncoderHeap> heap;
    // The upload: a copy queue, its allocator and list.
    platform::ComPtr<ID3D12CommandQueue> copy_queue;
    platform::ComPtr<ID3D12CommandAllocator> copy_allocator;
    platform::ComPtr<ID3D12GraphicsCommandList> copy_list;
    // The encode: a video encode queue, its allocator and list.
    platform::ComPtr<ID3D12CommandQueue> encode_queue;
    platform::ComPtr<ID3D12CommandAllocator> encode_allocator;
    platform::ComPtr<ID3D12VideoEncodeCommandList2> encode_list;
    platform::ComPtr<ID3D12Fence> fence;  // shared by both paths
    platform::ComPtr<ID3D12Resource> input;     // NV12, the encode size
    platform::ComPtr<ID3D12Resource> upload;    // one NV12 frame, CPU-written
    platform::ComPtr<ID3D12Resource> metadata;  // the encoder's own layout (GPU)
    platform::ComPtr<ID3D12Resource> resolved;  // the documented layout (CPU-read)
    platform::ComPtr<ID3D12Resource> bitstream;  // CPU-read
    platform::ComPtr<ID3D12Resource> reconstructed;  // two NV12 slices, or none
    HANDLE event = nullptr;
    // What the driver settled at creation: the HEVC block sizes and flags and the AV1 features the
    // encoder was made with, the transform mode of AV1 key frames, the size of its own metadata
    // buffer and what the bitstream buffer's size and offset are multiples of.
    D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC hevc_config{};
    std::uint32_t av1_features = 0;
    std::uint32_t av1_key_tx_mode = platform::d3d12_av1::kTxModeSelect;
    std::uint64_t metadata_size = 0;
    std::uint32_t bitstream_alignment = 1;
    std::uint64_t fence_value = 0;
    std::uint64_t bitstream_size = 0;
    // Where each frame's bytes start: the caller's start offset rounded up to the alignment.
    std::uint64_t bitstream_offset = 0;
    std::uint64_t chroma_offset = 0;
    std::uint32_t row_pitch = 0;

    Gpu() = default;
    Gpu(const Gpu&) = delete;
    Gpu& operator=(const Gpu&) = delete;
    // Closes the event unless it is 0 or INVALID_HANDLE_VALUE (a failure changes nothing); the
    // Direct3D objects are released after it.
    ~Gpu();
};

// The bytes the resolved metadata buffer holds: the output metadata and room for subregions.
inline constexpr std::uint64_t kResolvedMetadataBufferBytes = 4096;

// H.264 frame_num counts modulo 2^(log2_max_frame_num_minus4 + 4).
inline constexpr std::uint8_t kLog2MaxFrameNumMinus4 = 0;
inline constexpr std::uint32_t kMaxFrameNum = 1u << (kLog2MaxFrameNumMinus4 + 4);

// What the sequence control of every frame, and the support query at creation, hand the driver;
// the descriptions point into the storage.
struct SequenceStorage {
    D3D12_VIDEO_ENCODER_RATE_CONTROL_CQP cqp{};
    D3D12_VIDEO_ENCODER_RATE_CONTROL_CBR cbr{};
    D3D12_VIDEO_ENCODER_SEQUENCE_GOP_STRUCTURE_H264 gop264{};
    D3D12_VIDEO_ENCODER_SEQUENCE_GOP_STRUCTURE_HEVC gop265{};
    platform::d3d12_av1::SequenceStructure gop_av1{};
};
D3D12_VIDEO_ENCODER_RATE_CONTROL rate_control_of(const D3d12EncoderSettings& s, SequenceStorage& storage);
D3D12_VIDEO_ENCODER_SEQUENCE_GOP_STRUCTURE gop_of(const D3d12EncoderSettings& s, SequenceStorage& storage);

// The base_q_idx every AV1 frame asks for: the intra QP of constant QP, else the rate controller's
// initial QP (it settles its own and reports it back).
inline std::uint32_t av1_base_q_index(const D3d12EncoderSettings& s) {
    const auto* qp = std::get_if<ConstantQp>(&s.rate_control);
    return std::min<std::uint32_t>(qp != nullptr ? qp->intra : std::get<ConstantBitrate>(s.rate_control).initial_qp, 255);
}

D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                                  UINT subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);

}  // namespace tavrinel::encoder::d3d12
