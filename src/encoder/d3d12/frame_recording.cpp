// The GPU work of one frame: the NV12 upload on the copy queue, then the encode and the metadata
// resolution on the video encode queue, each waited for on the shared fence.

#include <cstring>
#include <limits>

#include "encoder/d3d12/d3d12_video_encoder.hpp"
#include "encoder/d3d12/encoder_gpu.hpp"
#include "encoder/d3d12/fence_wait.hpp"

namespace tavrinel::encoder::d3d12 {

using platform::ComPtr;

namespace {

constexpr auto kCommon = D3D12_RESOURCE_STATE_COMMON;
constexpr auto kRead = D3D12_RESOURCE_STATE_VIDEO_ENCODE_READ;
constexpr auto kWrite = D3D12_RESOURCE_STATE_VIDEO_ENCODE_WRITE;

D3D12_TEXTURE_COPY_LOCATION plane_of(ID3D12Resource* texture, UINT plane) {
    D3D12_TEXTURE_COPY_LOCATION at{};
    at.pResource = texture;
    at.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    at.SubresourceIndex = plane;
    return at;
}

D3D12_TEXTURE_COPY_LOCATION footprint_of(ID3D12Resource* buffer, std::uint64_t offset, DXGI_FORMAT format, UINT width,
                                         UINT height, UINT row_pitch) {
    D3D12_TEXTURE_COPY_LOCATION at{};
    at.pResource = buffer;
    at.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    at.PlacedFootprint.Offset = offset;
    at.PlacedFootprint.Footprint = {format, width, height, 1, row_pitch};
    return at;
}

// The two planes (luma, chroma) of one slice of the two-slice reconstructed picture texture.
void slice_barriers(std::vector<D3D12_RESOURCE_BARRIER>& out, ID3D12Resource* texture, UINT slice,
                    D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after) {
    out.push_back(transition(texture, before, after, slice));
    out.push_back(transition(texture, before, after, slice + 2));
}

Status<EncodeError> execute(ID3D12CommandQueue& queue, IUnknown& list) {
    ComPtr<ID3D12CommandList> command_list;
    if (HRESULT hr = list.QueryInterface(IID_ID3D12CommandList, command_list.put_void()); FAILED(hr)) {
        return Err(call_failed(hr, "ID3D12CommandList::QueryInterface"));
    }
    ID3D12CommandList* lists[] = {command_list.get()};
    queue.ExecuteCommandLists(1, lists);
    return {};
}

}  // namespace

Status<EncodeError> D3d12VideoEncoder::upload_nv12(std::span<const std::uint8_t> bytes) {
    Gpu& g = *gpu_;
    const std::size_t w = settings_.width;
    const std::size_t h = settings_.height;
    void* mapped = nullptr;
    const D3D12_RANGE nothing_read{0, 0};
    if (HRESULT hr = g.upload->Map(0, &nothing_read, &mapped); FAILED(hr)) return Err(call_failed(hr, "ID3D12Resource::Map"));
    auto* to = static_cast<std::uint8_t*>(mapped);
    for (std::size_t row = 0; row < h; ++row) std::memcpy(to + row * g.row_pitch, bytes.data() + row * w, w);
    for (std::size_t row = 0; row < h / 2; ++row) {
        std::memcpy(to + g.chroma_offset + row * g.row_pitch, bytes.data() + w * h + row * w, w);
    }
    g.upload->Unmap(0, nullptr);

    if (HRESULT hr = g.copy_allocator->Reset(); FAILED(hr)) return Err(call_failed(hr, "ID3D12CommandAllocator::Reset"));
    if (HRESULT hr = g.copy_list->Reset(g.copy_allocator.get(), nullptr); FAILED(hr)) {
        return Err(call_failed(hr, "ID3D12GraphicsCommandList::Reset"));
    }
    const auto in = transition(g.input.get(), kCommon, D3D12_RESOURCE_STATE_COPY_DEST);
    g.copy_list->ResourceBarrier(1, &in);
    const UINT width = settings_.width;
    const UINT height = settings_.height;
    const auto luma_to = plane_of(g.input.get(), 0);
    const auto luma_from = footprint_of(g.upload.get(), 0, DXGI_FORMAT_R8_UNORM, width, height, g.row_pitch);
    g.copy_list->CopyTextureRegion(&luma_to, 0, 0, 0, &luma_from, nullptr);
    const auto chroma_to = plane_of(g.input.get(), 1);
    const auto chroma_from =
        footprint_of(g.upload.get(), g.chroma_offset, DXGI_FORMAT_R8G8_UNORM, width / 2, height / 2, g.row_pitch);
    g.copy_list->CopyTextureRegion(&chroma_to, 0, 0, 0, &chroma_from, nullptr);
    const auto out = transition(g.input.get(), D3D12_RESOURCE_STATE_COPY_DEST, kCommon);
    g.copy_list->ResourceBarrier(1, &out);
    if (HRESULT hr = g.copy_list->Close(); FAILED(hr)) return Err(call_failed(hr, "ID3D12GraphicsCommandList::Close"));
    if (auto run = execute(*g.copy_queue.get(), *g.copy_list.get()); !run.ok()) return run;
    return d3d12_wait_for_fence(*g.copy_queue.get(), *g.fence.get(), g.event, g.fence_value);
}

Status<EncodeError> D3d12VideoEncoder::submit_encode() {
    Gpu& g = *gpu_;
    if (HRESULT hr = g.encode_list->Close(); FAILED(hr)) return Err(call_failed(hr, "ID3D12VideoEncodeCommandList2::Close"));
    if (auto run = execute(*g.encode_queue.get(), *g.encode_list.get()); !run.ok()) return run;
    return d3d12_wait_for_fence(*g.encode_queue.get(), *g.fence.get(), g.event, g.fence_value);
}

D3D12_VIDEO_ENCODER_RATE_CONTROL rate_control_of(const D3d12EncoderSettings& s, SequenceStorage& storage) {
    D3D12_VIDEO_ENCODER_RATE_CONTROL rc{};
    if (const auto* qp = std::get_if<ConstantQp>(&s.rate_control)) {
        storage.cqp = {qp->intra, qp->predicted, qp->bi_predicted};
        rc.Mode = D3D12_VIDEO_ENCODER_RATE_CONTROL_MODE_CQP;
        rc.ConfigParams.DataSize = sizeof(storage.cqp);
        rc.ConfigParams.pConfiguration_CQP = &storage.cqp;
    } else {
        const auto& c = std::get<ConstantBitrate>(s.rate_control);
        storage.cbr = {c.initial_qp, c.min_qp, c.max_qp, c.max_frame_bits, c.target_bitrate, c.vbv_capacity,
                       c.initial_vbv_fullness};
        rc.Mode = D3D12_VIDEO_ENCODER_RATE_CONTROL_MODE_CBR;
        rc.ConfigParams.DataSize = sizeof(storage.cbr);
        rc.ConfigParams.pConfiguration_CBR = &storage.cbr;
    }
    rc.Flags = D3D12_VIDEO_ENCODER_RATE_CONTROL_FLAG_NONE;
    rc.TargetFrameRate = {s.frame_rate_num, s.frame_rate_den};
    return rc;
}

D3D12_VIDEO_ENCODER_SEQUENCE_GOP_STRUCTURE gop_of(const D3d12EncoderSettings& s, SequenceStorage& storage) {
    D3D12_VIDEO_ENCODER_SEQUENCE_GOP_STRUCTURE gop{};
    if (s.codec == Codec::H264) {
        storage.gop264 = {s.idr_period, 1, 2, kLog2MaxFrameNumMinus4, 0};
        gop.DataSize = sizeof(storage.gop264);
        gop.pH264GroupOfPictures = &storage.gop264;
    } else if (s.codec == Codec::Hevc) {
        storage.gop265 = {s.idr_period, 1, 4};
        gop.DataSize = sizeof(storage.gop265);
        gop.pHEVCGroupOfPictures = &storage.gop265;
    } else {
        storage.gop_av1 = {s.idr_period, 0};
        gop.DataSize = sizeof(storage.gop_av1);
        gop.pH264GroupOfPictures =  // the union's AV1 member sits here
            reinterpret_cast<D3D12_VIDEO_ENCODER_SEQUENCE_GOP_STRUCTURE_H264*>(&storage.gop_av1);
    }
    return gop;
}

namespace {

// What every frame's encode shares, whatever the codec.
struct FrameArguments {
    SequenceStorage sequence;
    D3D12_VIDEO_ENCODER_ENCODEFRAME_INPUT_ARGUMENTS input{};
    D3D12_VIDEO_ENCODER_ENCODEFRAME_OUTPUT_ARGUMENTS output{};
};

}  // namespace

namespace {

void fill_common(FrameArguments& a, const D3d12EncoderSettings& s, D3d12VideoEncoder::Gpu& g) {
    auto& seq = a.input.SequenceControlDesc;
    seq.RateControl = rate_control_of(s, a.sequence);
    seq.CodecGopSequence = gop_of(s, a.sequence);
    seq.PictureTargetResolution = {s.width, s.height};
    seq.SelectedLayoutMode = D3D12_VIDEO_ENCODER_FRAME_SUBREGION_LAYOUT_MODE_FULL_FRAME;
    a.input.pInputFrame = g.input.get();
    a.input.InputFrameSubresource = 0;
    a.input.CurrentFrameBitstreamMetadataSize =
        static_cast<UINT>(std::min<std::uint64_t>(g.bitstream_offset, std::numeric_limits<UINT>::max()));
    a.output.Bitstream = {g.bitstream.get(), g.bitstream_offset};
    a.output.EncoderOutputMetadata = {g.metadata.get(), 0};
}

// Records the encode with its barriers and the metadata resolution, every resource back in the
// common state at the end.
void record(D3d12VideoEncoder::Gpu& g, const FrameArguments& a, std::uint32_t codec, const void* profile,
            UINT profile_size, const std::vector<D3D12_RESOURCE_BARRIER>& extra_before,
            const std::vector<D3D12_RESOURCE_BARRIER>& extra_after, UINT width, UINT height) {
    std::vector<D3D12_RESOURCE_BARRIER> before{transition(g.input.get(), kCommon, kRead),
                                               transition(g.bitstream.get(), kCommon, kWrite),
                                               transition(g.metadata.get(), kCommon, kWrite),
                                               transition(g.resolved.get(), kCommon, kWrite)};
    before.insert(before.end(), extra_before.begin(), extra_before.end());
    g.encode_list->ResourceBarrier(static_cast<UINT>(before.size()), before.data());
    g.encode_list->EncodeFrame(g.encoder.get(), g.heap.get(), &a.input, &a.output);
    const auto metadata_read = transition(g.metadata.get(), kWrite, kRead);
    g.encode_list->ResourceBarrier(1, &metadata_read);
    D3D12_VIDEO_ENCODER_RESOLVE_METADATA_INPUT_ARGUMENTS resolve_in{};
    resolve_in.EncoderCodec = static_cast<D3D12_VIDEO_ENCODER_CODEC>(codec);
    resolve_in.EncoderProfile.DataSize = profile_size;
    resolve_in.EncoderProfile.pH264Profile =
        static_cast<D3D12_VIDEO_ENCODER_PROFILE_H264*>(const_cast<void*>(profile));  // every member sits here
    resolve_in.EncoderInputFormat = DXGI_FORMAT_NV12;
    resolve_in.EncodedPictureEffectiveResolution = {width, height};
    resolve_in.HWLayoutMetadata = {g.metadata.get(), 0};
    D3D12_VIDEO_ENCODER_RESOLVE_METADATA_OUTPUT_ARGUMENTS resolve_out{};
    resolve_out.ResolvedLayoutMetadata = {g.resolved.get(), 0};
    g.encode_list->ResolveEncoderOutputMetadata(&resolve_in, &resolve_out);
    std::vector<D3D12_RESOURCE_BARRIER> after{transition(g.input.get(), kRead, kCommon),
                                              transition(g.bitstream.get(), kWrite, kCommon),
                                              transition(g.metadata.get(), kRead, kCommon),
                                              transition(g.resolved.get(), kWrite, kCommon)};
    after.insert(after.end(), extra_after.begin(), extra_after.end());
    g.encode_list->ResourceBarrier(static_cast<UINT>(after.size()), after.data());
}

Status<EncodeError> reset_encode_list(D3d12VideoEncoder::Gpu& g) {
    if (HRESULT hr = g.encode_allocator->Reset(); FAILED(hr)) return Err(call_failed(hr, "ID3D12CommandAllocator::Reset"));
    if (HRESULT hr = g.encode_list->Reset(g.encode_allocator.get()); FAILED(hr)) {
        return Err(call_failed(hr, "ID3D12VideoEncodeCommandList2::Reset"));
    }
    return {};
}

}  // namespace

Result<MediaPacket, EncodeError> D3d12VideoEncoder::encode_h26x(const VideoFrame& frame, const GopStep& step) {
    Gpu& g = *gpu_;
    if (auto reset = reset_encode_list(g); !reset.ok()) return Err(reset.error());
    const bool h264 = settings_.codec == Codec::H264;
    ID3D12Resource* recon = g.reconstructed.get();
    const bool idr = step.idr;
    const bool referenced = !idr && recon != nullptr && reference_.has_value();
    const UINT current = current_slice_;
    UINT reference_slice = 1 - current;
    ID3D12Resource* reference_texture = recon;

    FrameArguments a;
    fill_common(a, settings_, g);
    auto& seq = a.input.SequenceControlDesc;
    seq.Flags = step.intra_refresh ? D3D12_VIDEO_ENCODER_SEQUENCE_CONTROL_FLAG_REQUEST_INTRA_REFRESH
                                   : D3D12_VIDEO_ENCODER_SEQUENCE_CONTROL_FLAG_NONE;
    seq.IntraRefreshConfig.Mode =
        step.intra_refresh ? D3D12_VIDEO_ENCODER_INTRA_REFRESH_MODE_ROW_BASED : D3D12_VIDEO_ENCODER_INTRA_REFRESH_MODE_NONE;
    seq.IntraRefreshConfig.IntraRefreshDuration = settings_.intra_refresh_period;

    auto& pic = a.input.PictureControlDesc;
    pic.IntraRefreshFrameIndex = step.intra_refresh ? step.intra_refresh_index : 0;
    pic.Flags = recon != nullptr ? D3D12_VIDEO_ENCODER_PICTURE_CONTROL_FLAG_USED_AS_REFERENCE_PICTURE
                                 : D3D12_VIDEO_ENCODER_PICTURE_CONTROL_FLAG_NONE;
    UINT list0[1] = {0};
    D3D12_VIDEO_ENCODER_REFERENCE_PICTURE_DESCRIPTOR_H264 ref264{};
    D3D12_VIDEO_ENCODER_REFERENCE_PICTURE_DESCRIPTOR_HEVC ref265{};
    D3D12_VIDEO_ENCODER_PICTURE_CONTROL_CODEC_DATA_H264 data264{};
    D3D12_VIDEO_ENCODER_PICTURE_CONTROL_CODEC_DATA_HEVC data265{};
    const std::uint32_t poc = h264 ? step.h264_poc() : step.frame_number;
    H264PictureNumbering::Numbers numbers;
    if (h264) {
        data264.FrameType = idr ? D3D12_VIDEO_ENCODER_FRAME_TYPE_H264_IDR_FRAME : D3D12_VIDEO_ENCODER_FRAME_TYPE_H264_P_FRAME;
        numbers = h264_numbering_.next(idr, recon != nullptr);
        data264.idr_pic_id = numbers.idr_pic_id;
        data264.PictureOrderCountNumber = poc;
        data264.FrameDecodingOrderNumber = numbers.frame_num;
        if (referenced) {
            ref264 = {0, FALSE, 0, reference_->poc, reference_->frame_num, 0};
            data264.List0ReferenceFramesCount = 1;
            data264.pList0ReferenceFrames = list0;
            data264.ReferenceFramesReconPictureDescriptorsCount = 1;
            data264.pReferenceFramesReconPictureDescriptors = &ref264;
        }
        pic.PictureControlCodecData.DataSize = sizeof(data264);
        pic.PictureControlCodecData.pH264PicData = &data264;
    } else {
        data265.FrameType = idr ? D3D12_VIDEO_ENCODER_FRAME_TYPE_HEVC_IDR_FRAME : D3D12_VIDEO_ENCODER_FRAME_TYPE_HEVC_P_FRAME;
        data265.PictureOrderCountNumber = poc;
        if (referenced) {
            ref265 = {0, TRUE, FALSE, reference_->poc, 0};
            data265.List0ReferenceFramesCount = 1;
            data265.pList0ReferenceFrames = list0;
            data265.ReferenceFramesReconPictureDescriptorsCount = 1;
            data265.pReferenceFramesReconPictureDescriptors = &ref265;
        }
        pic.PictureControlCodecData.DataSize = sizeof(data265);
        pic.PictureControlCodecData.pHEVCPicData = &data265;
    }
    ++picture_counter_;
    if (referenced) {
        pic.ReferenceFrames = {1, &reference_texture, &reference_slice};
    }
    if (recon != nullptr) a.output.ReconstructedPicture = {recon, current};

    std::vector<D3D12_RESOURCE_BARRIER> before;
    std::vector<D3D12_RESOURCE_BARRIER> after;
    if (recon != nullptr) {
        slice_barriers(before, recon, current, kCommon, kWrite);
        slice_barriers(after, recon, current, kWrite, kCommon);
        if (referenced) {
            slice_barriers(before, recon, reference_slice, kCommon, kRead);
            slice_barriers(after, recon, reference_slice, kRead, kCommon);
        }
    }
    D3D12_VIDEO_ENCODER_PROFILE_H264 profile264 = D3D12_VIDEO_ENCODER_PROFILE_H264_MAIN;
    D3D12_VIDEO_ENCODER_PROFILE_HEVC profile265 = D3D12_VIDEO_ENCODER_PROFILE_HEVC_MAIN;
    record(g, a, h264 ? 0 : 1, h264 ? static_cast<const void*>(&profile264) : &profile265,
           h264 ? sizeof(profile264) : sizeof(profile265), before, after, settings_.width, settings_.height);
    if (auto done = submit_encode(); !done.ok()) return Err(done.error());
    if (recon != nullptr) {
        reference_ = Reference{poc, numbers.frame_num};
        current_slice_ = 1 - current_slice_;
    }
    return read_back_h26x(frame, idr);
}

Result<MediaPacket, EncodeError> D3d12VideoEncoder::encode_av1(const VideoFrame& frame) {
    namespace av1 = platform::d3d12_av1;
    Gpu& g = *gpu_;
    if (auto reset = reset_encode_list(g); !reset.ok()) return Err(reset.error());
    FrameArguments a;
    fill_common(a, settings_, g);
    auto data = std::make_unique<av1::PictureControlCodecData>();
    std::memset(data.get(), 0, sizeof(*data));
    data->FrameType = av1::kFrameTypeKey;
    data->TxMode = g.av1_key_tx_mode;
    if (av1_asked_.reduced_tx_set) data->Flags |= av1::kPictureReducedTxSet;
    if (av1_asked_.allow_screen_content_tools) data->Flags |= av1::kPicturePalette;
    const std::uint32_t q_index = av1_base_q_index(settings_);
    data->Quantization.BaseQIndex = q_index;
    av1_asked_.quantization = {};
    av1_asked_.quantization.base_q_idx = static_cast<std::uint8_t>(q_index);
    data->SuperResDenominator = 8;
    data->PictureIndex = picture_counter_++;
    data->RefreshFrameFlags = 0xFF;  // a key frame refreshes every slot
    data->PrimaryRefFrame = av1::kNoPrimaryReference;
    for (auto& slot : data->ReferenceFramesReconPictureDescriptors) {
        slot.ReconstructedPictureResourceIndex = av1::kInvalidDpbResourceIndex;
    }
    auto& pic = a.input.PictureControlDesc;
    pic.PictureControlCodecData.DataSize = sizeof(*data);
    pic.PictureControlCodecData.pH264PicData =
        reinterpret_cast<D3D12_VIDEO_ENCODER_PICTURE_CONTROL_CODEC_DATA_H264*>(data.get());
    std::uint32_t profile = av1::kProfileMain;
    record(g, a, av1::kCodecAv1, &profile, sizeof(profile), {}, {}, settings_.width, settings_.height);
    if (auto done = submit_encode(); !done.ok()) return Err(done.error());
    return read_back_av1(frame);
}

}  // namespace tavrinel::encoder::d3d12
