#pragma once
// The Vulkan Video decoder as a whole: its device (which keeps the instance and the loader), the
// codec session made from the stream's parameter sets, the parameter sets still waiting for their
// partner, and the decoded pictures waiting to be polled. Decodes H.264 (I and P pictures of one
// slice), HEVC (IDR pictures) and AV1 (shown key frames of one tile) into NV12 bytes in memory, or
// hands each picture out on the GPU (its DPB image and layer) until the host gives it back.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "codec/h264/nal_unit.hpp"
#include "codec/h264/vulkan_h264_pps.hpp"
#include "codec/h264/vulkan_h264_sps.hpp"
#include "codec/hevc/hevc_nal_unit.hpp"
#include "codec/hevc/hevc_pps.hpp"
#include "codec/hevc/hevc_sps.hpp"
#include "decoder/video_decode_config.hpp"
#include "decoder/video_decoder.hpp"
#include "decoder/vulkan/codec_session.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "decoder/vulkan/vulkan_device.hpp"
#include "vulkan/vulkan_loader.hpp"

namespace tavrinel::decoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::kVulkanLoaderName;

// A PPS names the SPS it belongs to: InvalidInput when the pair does not belong together.
Status<DecodeError> parameter_sets_agree(const codec::h264::VulkanH264Sps& sps, const codec::h264::VulkanH264Pps& pps);
Status<DecodeError> parameter_sets_agree(const codec::hevc::HevcSps& sps, const codec::hevc::HevcPps& pps);

class VulkanDecoder final : public VideoDecoder {
public:
    // Refuses a codec other than H.264, HEVC or AV1 and the reserved flag before loading anything;
    // a machine without the loader, an instance or a GPU that decodes the codec is Unsupported.
    // Parameter sets in the configuration (Annex B units, or an AV1 sequence header) make the
    // session now. `loader_name` names another loader library (tests).
    static Result<std::unique_ptr<VulkanDecoder>, DecodeError> open(const VideoDecodeConfig& config,
                                                                    std::string_view loader_name = kVulkanLoaderName);

    const StreamInfo& stream_info() const override { return stream_info_; }
    // decode_packet.
    Status<DecodeError> push_packet(const MediaPacket& packet) override { return decode_packet(packet); }
    Result<std::optional<VideoFrame>, DecodeError> poll_frame() override;
    // Nothing is held back between packets: the decoder closes for further packets, and the
    // pictures already decoded stay to be polled.
    Status<DecodeError> flush() override;

    // Decodes every picture of one packet (its payload only) and queues one frame per picture.
    // The units of the packet are taken in order; the first failure ends the call, and what the
    // units before it did stays done.
    Status<DecodeError> decode_packet(const MediaPacket& packet);

    // Gives back a picture handed out on the GPU, so its DPB slot may take a new picture.
    // InvalidInput for a frame this decoder did not hand out or gave back already.
    Status<DecodeError> release_frame(const VideoFrame& frame);

    // The session, once the parameter sets made it.
    const CodecSession* session() const { return session_.get(); }
    const VulkanDevice& device() const { return *device_; }

private:
    VulkanDecoder() = default;

    Status<DecodeError> decode_h264(std::span<const std::uint8_t> payload);
    Status<DecodeError> decode_hevc(std::span<const std::uint8_t> payload);
    Status<DecodeError> decode_av1(std::span<const std::uint8_t> payload);

    Status<DecodeError> h264_parameter_set(const codec::h264::NalUnit& unit);
    Status<DecodeError> h264_picture(std::span<const std::uint8_t> unit, const codec::h264::NalUnit& nal);
    Status<DecodeError> hevc_parameter_set(const codec::hevc::HevcNalUnit& unit);
    Status<DecodeError> hevc_picture(std::span<const std::uint8_t> unit, const codec::hevc::HevcNalUnit& nal);
    Status<DecodeError> av1_picture(std::span<const std::uint8_t> payload);

    Status<DecodeError> follow_h264_sps(const codec::h264::VulkanH264Sps& sps);
    Status<DecodeError> follow_h264_pps(const codec::h264::VulkanH264Pps& pps);
    Status<DecodeError> follow_hevc_parameter_sets(const codec::hevc::HevcSps* sps, const codec::hevc::HevcPps* pps);
    Status<DecodeError> make_h264_session(const codec::h264::VulkanH264Sps& sps, const codec::h264::VulkanH264Pps& pps);
    Status<DecodeError> make_hevc_session(const codec::hevc::HevcSps& sps, const codec::hevc::HevcPps& pps);
    // The unit behind a three-byte start code, zero-padded to the session's size alignment, at the
    // start of the bitstream buffer; its padded size.
    Result<VkDeviceSize, DecodeError> upload_unit(std::span<const std::uint8_t> prefix,
                                                  std::span<const std::uint8_t> unit);
    // The decoded picture in `slot` as a frame: read back, or handed out on the GPU.
    Status<DecodeError> output(std::uint32_t slot);
    Status<DecodeError> set_outstanding(CodecSession& session, std::uint32_t slot, bool outstanding);
    // Makes `session` the decoder's; the one it replaces is remembered while the host holds
    // pictures of it on the GPU, so they can still be given back.
    void replace_session(std::shared_ptr<CodecSession> session);
    // The session, current or replaced, whose DPB image is `image`; null for none.
    CodecSession* session_of(const void* image) const;

    std::shared_ptr<const VulkanDevice> device_;
    std::shared_ptr<CodecSession> session_;
    std::vector<std::weak_ptr<CodecSession>> replaced_sessions_;
    std::optional<codec::h264::VulkanH264Sps> pending_h264_sps_;
    std::optional<codec::h264::VulkanH264Pps> pending_h264_pps_;
    std::optional<codec::hevc::HevcSps> pending_hevc_sps_;
    std::optional<codec::hevc::HevcPps> pending_hevc_pps_;
    std::deque<VideoFrame> output_;
    StreamInfo stream_info_;
    std::vector<std::uint8_t> upload_;  // the bitstream of one picture, reused
    bool readback_ = true;
    bool closed_ = false;
    Codec codec_ = Codec::H264;
};

}  // namespace tavrinel::decoder::vulkan
