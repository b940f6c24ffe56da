#pragma once
// An H.264, HEVC or AV1 encoder over the Direct3D 12 video encode API, fully synchronous: each NV12
// frame in memory is uploaded, encoded, its metadata resolved and its bytes read back before
// encode() returns. No backend preference reaches it; it is made directly on a caller's device.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "codec/av1/av1_frame_header.hpp"
#include "core/bytes.hpp"
#include "core/time_base.hpp"
#include "encoder/d3d12/gop_counter.hpp"
#include "encoder/encoded_packet_queue.hpp"
#include "encoder/video_encoder.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d12_video.hpp"

namespace tavrinel::encoder::d3d12 {

struct ConstantQp {
    std::uint32_t intra = 26;
    std::uint32_t predicted = 28;
    std::uint32_t bi_predicted = 30;
};

struct ConstantBitrate {
    std::uint32_t initial_qp = 26;
    std::uint32_t min_qp = 10;
    std::uint32_t max_qp = 51;
    std::uint64_t max_frame_bits = 0;
    std::uint64_t target_bitrate = 4'000'000;
    std::uint64_t vbv_capacity = 4'000'000;
    std::uint64_t initial_vbv_fullness = 2'000'000;
};

using D3d12RateControl = std::variant<ConstantQp, ConstantBitrate>;

// What creation settles: the codec, size and pacing, the GOP, and the bytes the read-back puts in
// front of frames (H.264/HEVC: Annex B parameter sets before every IDR; AV1: the OBUs before every
// frame, among them the sequence header the frame headers are written against).
struct D3d12EncoderSettings {
    Codec codec = Codec::H264;  // H264, Hevc or Av1
    std::uint32_t width = 0;    // even, non-zero
    std::uint32_t height = 0;
    TimeBase time_base{1, 30};
    std::uint32_t frame_rate_num = 30;
    std::uint32_t frame_rate_den = 1;
    D3d12RateControl rate_control = ConstantQp{};
    std::uint32_t idr_period = 30;
    std::uint32_t intra_refresh_period = 0;  // 0: off
    bool reconstructed_pictures = true;      // H.264/HEVC: keep a reference for P frames
    Bytes codec_headers;
    std::uint32_t stream_id = 0;
    std::uint64_t bitstream_start_offset = 0;
};

class D3d12VideoEncoder final : public VideoEncoder {
public:
    // Makes the encoder's queues, lists, fence, event, buffers and textures on the device, with the
    // coding tools of the parameter sets or sequence header among the codec headers.
    // Unsupported: a device without video encoding or the codec, or codec headers whose coding tools
    // the driver cannot take; InvalidInput: an empty or odd size, or for AV1 codec headers without a
    // sequence header of the encode size.
    static Result<std::unique_ptr<D3d12VideoEncoder>, EncodeError> create(ID3D12Device& device,
                                                                           const D3d12EncoderSettings& settings);
    ~D3d12VideoEncoder() override;

    const StreamInfo& stream_info() const override { return info_; }
    // One NV12 frame in memory of the encoder's size; its packet is queued when this answers Ok.
    Status<EncodeError> encode(const VideoFrame& frame) override;
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override { return packets_.pop(); }
    // Every frame is complete when encode returns: this only closes the input.
    Status<EncodeError> finish() override;

    struct Gpu;  // the Direct3D objects

private:
    D3d12VideoEncoder(D3d12EncoderSettings settings, std::unique_ptr<Gpu> gpu);

    Status<EncodeError> upload_nv12(std::span<const std::uint8_t> bytes);
    Result<MediaPacket, EncodeError> encode_h26x(const VideoFrame& frame, const GopStep& step);
    Result<MediaPacket, EncodeError> encode_av1(const VideoFrame& frame);
    Status<EncodeError> submit_encode();
    Result<MediaPacket, EncodeError> read_back_h26x(const VideoFrame& frame, bool idr);
    Result<MediaPacket, EncodeError> read_back_av1(const VideoFrame& frame);
    Result<std::vector<std::uint8_t>, EncodeError> resolved_metadata(std::size_t bytes);
    MediaPacket packet(const VideoFrame& frame, std::vector<std::uint8_t> payload, bool keyframe) const;

    D3d12EncoderSettings settings_;
    StreamInfo info_;
    EncodedPacketQueue packets_;
    std::optional<D3d12GopCounter> gop_;
    std::unique_ptr<Gpu> gpu_;
    std::uint32_t picture_counter_ = 0;
    H264PictureNumbering h264_numbering_;
    // AV1: the sequence the frame headers are written against, and what each frame asked for.
    std::optional<codec::av1::Av1SequenceHeader> av1_sequence_;
    codec::av1::Av1FrameHeader av1_asked_;
    std::uint32_t current_slice_ = 0;
    struct Reference {
        std::uint32_t poc = 0;
        std::uint32_t frame_num = 0;  // H.264
    };
    std::optional<Reference> reference_;
    bool finished_ = false;
};

}  // namespace tavrinel::encoder::d3d12
