#pragma once
// One Vulkan Video encoder: NV12 frames in memory encoded into H.264, HEVC or AV1 on the GPU's
// encode queue, one frame in flight at a time. Each packet carries the session's encoded
// parameter sets in front of the frame's bitstream.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "encoder/encoded_packet_queue.hpp"
#include "encoder/video_encode_config.hpp"
#include "encoder/video_encoder.hpp"
#include "encoder/vulkan/encode_device.hpp"
#include "encoder/vulkan/encode_gop.hpp"
#include "encoder/vulkan/encode_resources.hpp"
#include "encoder/vulkan/encode_std_parameters.hpp"
#include "platform/clock.hpp"

namespace tavrinel::encoder::vulkan {

// The constant-bitrate settings of an H.264 session whose driver offers them and whose
// configuration asks for them; otherwise disabled, and the session encodes at a constant quantizer.
struct EncodeRateControl {
    bool enabled = false;
    std::uint64_t average_bitrate = 0;
    std::uint64_t max_bitrate = 0;
    std::uint32_t frame_rate_numerator = 0;
    std::uint32_t frame_rate_denominator = 0;
    std::uint32_t virtual_buffer_ms = 0;

    friend bool operator==(const EncodeRateControl&, const EncodeRateControl&) = default;
};

// The rate control of a session: the codec, the driver's CBR support and the configuration's
// override decide it.
EncodeRateControl choose_rate_control(EncodeCodec codec, bool cbr_supported, const VideoEncodeConfig& config);

// The size of a picture that holds a coded width x height when the driver reads and writes in
// blocks of `granularity`: each side rounded up to a multiple of it.
VkExtent2D picture_extent(std::uint32_t width, std::uint32_t height, VkExtent2D granularity);

// width x height x 3 + 64 KiB, rounded up to the driver's alignment (0 counting as 1).
std::uint64_t encode_bitstream_size(std::uint32_t width, std::uint32_t height, std::uint64_t alignment);

// One mid-gray H.264 frame encoded at the driver's smallest coded size by a session of its own,
// torn down again: the session's parameter sets and the frame's bitstream, with the size. The
// open's and the frame's errors as the session gives them. No function of the library calls it.
struct VulkanTestFrame {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
Result<VulkanTestFrame, EncodeError> encode_vulkan_test_frame();

class VulkanEncodeSession final : public VideoEncoder {
public:
    // Unsupported for a codec, pixel format or path the backend does not take and for a machine
    // that cannot encode; InvalidInput for a size the driver or the codec refuses; BackendFailure
    // when a Vulkan call fails on the way. The clock is not used: every wait is on the GPU fence.
    static Result<std::unique_ptr<VulkanEncodeSession>, EncodeError> open(
        const VideoEncodeConfig& config, platform::Clock& clock = platform::system_clock());

    ~VulkanEncodeSession() override;
    VulkanEncodeSession(const VulkanEncodeSession&) = delete;
    VulkanEncodeSession& operator=(const VulkanEncodeSession&) = delete;

    const StreamInfo& stream_info() const override { return stream_info_; }
    // NV12 bytes of the session's size (at least width x height x 3/2; bytes beyond are ignored).
    Status<EncodeError> encode(const VideoFrame& frame) override;
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override { return packets_.pop(); }
    Status<EncodeError> finish() override;

    // What the open decided, for inspection.
    std::uint32_t dpb_slots() const { return dpb_slots_; }
    bool inter_allowed() const { return inter_allowed_; }
    std::uint64_t bitstream_size() const { return bitstream_size_; }
    const EncodeRateControl& rate_control() const { return rate_control_; }
    const std::vector<std::uint8_t>& encoded_parameters() const { return encoded_parameters_; }

private:
    explicit VulkanEncodeSession(EncodeCodec codec);

    Status<VulkanEncodeError> open_on_device(const VideoEncodeConfig& config, const EncodeCapabilities& caps,
                                             const EncodePictureFormat& source, const EncodePictureFormat& dpb,
                                             std::uint32_t max_active_references, std::uint32_t level);

    EncodeCodec codec_;
    std::unique_ptr<EncodeProfile> profile_;
    std::shared_ptr<const VulkanInstance> instance_;
    std::unique_ptr<VulkanEncodeDevice> device_;
    EncodeResources resources_;
    VkCommandBuffer command_buffer_ = VK_NULL_HANDLE;
    H264Gop h264_gop_{1};
    HevcGop hevc_gop_{1};
    Av1Gop av1_gop_{1};
    EncodeRateControl rate_control_;
    HevcBlockSizes hevc_blocks_;
    std::vector<std::uint8_t> encoded_parameters_;
    EncodedPacketQueue packets_;
    StreamInfo stream_info_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint64_t bitstream_size_ = 0;
    std::uint32_t dpb_slots_ = 1;
    bool finished_ = false;
    bool inter_allowed_ = false;
    // Whether frames are reconstructed into DPB slots: always with inter frames, and for an
    // intra-only session when the driver allows a reference picture at all.
    bool reconstructs_ = false;
    bool first_frame_done_ = false;
    // The feedback query reports the bitstream's offset too.
    bool feedback_offset_ = false;
};

}  // namespace tavrinel::encoder::vulkan
