/*
 * Drives one frame at a time through a Direct3D 12 encoder and turns the GPU's output into a
 * packet. encode() checks and uploads the picture, runs the codec's own path and queues the
 * packet; the counters and the reference move only if that path succeeds. The read-back methods
 * first copy the resolved metadata out and have it checked, and only then map the bitstream as far
 * as the checked range goes. The GPU must have finished writing both buffers before they run.
 */
#include "encoder/d3d12/d3d12_video_encoder.hpp"

#include <cstring>
#include <utility>

#include "codec/av1/av1_frame_header_writer.hpp"
#include "encoder/d3d12/encode_metadata.hpp"
#include "encoder/d3d12/encoder_gpu.hpp"
#include "platform/owned_handle.hpp"

namespace tavrinel::encoder::d3d12 {

using platform::ComPtr;

namespace {

// A mapped CPU-visible buffer, unmapped when it goes; nothing is written back.
class Mapping {
public:
    // read_end is where the CPU stops reading, counted from the start of the resource, so callers
    // pass offset plus size. The resource must outlive the mapping.
    Mapping(ID3D12Resource& resource, std::uint64_t read_end) : resource_(resource), read_end_(read_end) {}
    // A copy would unmap the same resource a second time.
    Mapping(const Mapping&) = delete;
    ~Mapping() {
        // Without a successful map() there is nothing to undo.
        if (data_ == nullptr) return;
        // An empty range tells Direct3D that the CPU wrote nothing; a null pointer would mean the
        // whole resource may have changed.
        const D3D12_RANGE nothing_written{0, 0};
        resource_.Unmap(0, &nothing_written);
    }
    HRESULT map() {
        const D3D12_RANGE read{0, static_cast<SIZE_T>(read_end_)};
        return resource_.Map(0, &read, &data_);
    }
    const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(data_); }

private:
    ID3D12Resource& resource_;
    std::uint64_t read_end_;
    void* data_ = nullptr;
};

}  // namespace

// Only fills in the description; the caller records it on a command list. The before state must be
// the one the subresource is in at that point.
D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                                  UINT subresource) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = subresource;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    return barrier;
}

D3d12VideoEncoder::Gpu::~Gpu() {
    // The body runs before the members of Gpu are destroyed, so the event goes first.
    platform::OwnedHandle closing(event);  // a failure to close changes nothing
}

D3d12VideoEncoder::D3d12VideoEncoder(D3d12EncoderSettings settings, std::unique_ptr<Gpu> gpu)
    : settings_(std::move(settings)), gpu_(std::move(gpu)), h264_numbering_(kMaxFrameNum) {
    // Reads settings_, not the parameter, which has been moved from by now.
    info_.kind = StreamKind::Video;
    info_.codec = settings_.codec;
    info_.stream_id = settings_.stream_id;
    info_.time_base = settings_.time_base;
    info_.width = settings_.width;
    info_.height = settings_.height;
    // AV1 gets no GOP counter: its packets are all marked as keyframes.
    if (settings_.codec != Codec::Av1) gop_.emplace(settings_.idr_period, settings_.intra_refresh_period);
}

D3d12VideoEncoder::~D3d12VideoEncoder() = default;

Status<EncodeError> D3d12VideoEncoder::finish() {
    // Packets already queued can still be polled, and a second call answers Ok again.
    finished_ = true;
    return {};
}

Status<EncodeError> D3d12VideoEncoder::encode(const VideoFrame& frame) {
    if (finished_) return Err(EncodeError::closed());
    const Bytes* bytes = frame.bytes();
    if (bytes == nullptr) return Err(EncodeError::unsupported());
    if (frame.width != settings_.width || frame.height != settings_.height) return Err(EncodeError::invalid_input());
    // Checked in 64 bits: the size was checked at creation, but the frame's own fields are its.
    const std::uint64_t needed = std::uint64_t{frame.width} * frame.height * 3 / 2;
    // A larger buffer is accepted. A 1920x1080 frame needs 1920 * 1080 * 3 / 2 = 3110400 bytes:
    // the full luma plane, then chroma at half its size.
    if (bytes->size() < needed) return Err(EncodeError::invalid_input());
    if (auto uploaded = upload_nv12(bytes->span()); !uploaded.ok()) return Err(uploaded.error());
    // A frame that fails is not taken: its numbering and the reference stay where they were, so
    // that the next frame is coded as if this one never came (into the same reconstruction slice,
    // against the reference it would have used).
    const auto gop = gop_;
    // These copies must be taken before the GOP counter steps, or a failure would restore numbers
    // that have already moved.
    const auto picture_counter = picture_counter_;
    const auto h264_numbering = h264_numbering_;
    const auto current_slice = current_slice_;
    const auto reference = reference_;
    Result<MediaPacket, EncodeError> made = Err(EncodeError::backend_failure());
    if (settings_.codec == Codec::Av1) {
        made = encode_av1(frame);
    } else {
        // Without a counter every frame would be an IDR with POC 0; creation always makes one.
        const GopStep step = gop_ ? gop_->step() : GopStep{true, 0, false, 0};
        made = encode_h26x(frame, step);
    }
    if (!made.ok()) {
        // All five go back together, since the numbering, the slice and the reference describe one
        // another. If the failed frame was due to be an IDR, the next one is the IDR in its place.
        gop_ = gop;
        picture_counter_ = picture_counter;
        h264_numbering_ = h264_numbering;
        current_slice_ = current_slice;
        reference_ = reference;
        return Err(made.error());
    }
    packets_.push(std::move(made).value());
    return {};
}

// The bytes are copied out, so the mapping ends on return and parsing works on ordinary memory.
Result<std::vector<std::uint8_t>, EncodeError> D3d12VideoEncoder::resolved_metadata(std::size_t bytes) {
    Mapping mapping(*gpu_->resolved.get(), bytes);
    if (HRESULT hr = mapping.map(); FAILED(hr)) return Err(call_failed(hr, "ID3D12Resource::Map"));
    return std::vector<std::uint8_t>(mapping.bytes(), mapping.bytes() + bytes);
}

MediaPacket D3d12VideoEncoder::packet(const VideoFrame& frame, std::vector<std::uint8_t> payload, bool keyframe) const {
    MediaPacket out;
    out.payload = Bytes::adopt(std::move(payload));
    out.pts = frame.pts;
    // Each frame gives its packet before the next is taken, so decode order is input order and dts
    // can equal pts.
    out.dts = frame.pts;
    out.duration = frame.duration;
    out.stream_id = settings_.stream_id;
    out.keyframe = keyframe;
    return out;
}

// The error flags and the written size are checked before a byte of the bitstream is read.
Result<MediaPacket, EncodeError> D3d12VideoEncoder::read_back_h26x(const VideoFrame& frame, bool idr) {
    auto metadata = resolved_metadata(kResolvedMetadataBytes);
    if (!metadata.ok()) return Err(metadata.error());
    const auto range = h26x_bitstream(*metadata, gpu_->bitstream_offset, gpu_->bitstream_size);
    if (!range) return Err(EncodeError::backend_failure().at("D3D12_VIDEO_ENCODER_OUTPUT_METADATA"));
    // The mapped range starts at 0, not at the frame. With offset 256 and size 1000 it covers 1256
    // bytes, of which the last 1000 are copied.
    Mapping mapping(*gpu_->bitstream.get(), range->offset + range->size);
    if (HRESULT hr = mapping.map(); FAILED(hr)) return Err(call_failed(hr, "ID3D12Resource::Map"));
    std::vector<std::uint8_t> payload;
    // The parameter sets let a decoder start at any IDR; other frames carry only the driver's
    // bytes.
    if (idr) payload.assign(settings_.codec_headers.span().begin(), settings_.codec_headers.span().end());
    const std::uint8_t* from = mapping.bytes() + range->offset;
    payload.insert(payload.end(), from, from + range->size);
    return packet(frame, std::move(payload), idr);
}

Result<MediaPacket, EncodeError> D3d12VideoEncoder::read_back_av1(const VideoFrame& frame) {
    auto metadata = resolved_metadata(kResolvedAv1MetadataBytes);
    if (!metadata.ok()) return Err(metadata.error());
    const auto tiles = av1_tile_bytes(*metadata, gpu_->bitstream_offset, gpu_->bitstream_size);
    if (!tiles) return Err(EncodeError::backend_failure().at("D3D12_VIDEO_ENCODER_FRAME_SUBREGION_METADATA"));
    // The header carries the quantiser and filters the driver settled on, not those asked for.
    const auto header = av1_post_encode_header(*metadata, av1_asked_);
    if (!header) return Err(EncodeError::backend_failure().at("D3D12_VIDEO_ENCODER_AV1_POST_ENCODE_VALUES"));
    // tile_bytes below points into this mapping, which therefore has to live until av1_frame_obu
    // has copied the tiles.
    Mapping mapping(*gpu_->bitstream.get(), tiles->offset + tiles->size);
    if (HRESULT hr = mapping.map(); FAILED(hr)) return Err(call_failed(hr, "ID3D12Resource::Map"));
    const std::span<const std::uint8_t> tile_bytes(mapping.bytes() + tiles->offset, tiles->size);
    // av1_sequence_ must be set by now, as it decides how the frame header is coded.
    const auto header_bytes = codec::av1::write_av1_frame_header(*header, *av1_sequence_);
    return packet(frame, av1_frame_obu(settings_.codec_headers, header_bytes, tile_bytes), true);
}

}  // namespace tavrinel::encoder::d3d12
