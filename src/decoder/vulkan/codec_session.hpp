#pragma once
// A codec session: everything the Vulkan decoder needs to decode one codec at one coded size. The
// video session with its memory, the session parameters, the DPB image (one layer per slot), the
// bitstream and readback buffers, a command pool with one command buffer, the fence, and the
// slot table. Made once per decoder from the stream's parameter sets; shared by the decoder and
// every picture it hands out on the GPU, so the image outlives the decoder while a host holds one.

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "codec/av1/av1_sequence_header.hpp"
#include "codec/h264/vulkan_h264_pps.hpp"
#include "codec/h264/vulkan_h264_sps.hpp"
#include "codec/hevc/hevc_pps.hpp"
#include "codec/hevc/hevc_sps.hpp"
#include "core/gpu_frame_handle.hpp"
#include "core/result.hpp"
#include "decoder/vulkan/av1_dpb.hpp"
#include "decoder/vulkan/decode_profile.hpp"
#include "decoder/vulkan/dpb.hpp"
#include "decoder/vulkan/video_capabilities.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "decoder/vulkan/vulkan_device.hpp"
#include "decoder/vulkan/vulkan_resources.hpp"
#include "vulkan/queue_handoff.hpp"

namespace tavrinel::decoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::CopyLane;

// The bitstream buffer holds one packet's picture data.
inline constexpr VkDeviceSize kBitstreamBufferSize = 0x100000;

// The bytes of a picture read back as NV12: `height` rows of `width` luma bytes, then
// ceil(height / 2) rows of ceil(width / 2) interleaved Cb, Cr pairs (an odd size keeps its last
// chroma column and row).
inline VkDeviceSize nv12_size(std::uint32_t width, std::uint32_t height) {
    return VkDeviceSize{width} * height + VkDeviceSize{(width + 1) / 2} * 2 * ((height + 1) / 2);
}

// A size rounded up to whole 4:2:0 chroma samples.
inline std::uint32_t even_size(std::uint32_t size) { return size + (size & 1u); }

// The Vulkan objects of a session; destroy_resources releases those that exist, in this order:
// fence, readback buffer and memory, bitstream buffer and memory, DPB view, image and memory,
// session parameters, the session's memories (before the session they are bound to), the video
// session, the copy lane (when the copies run on another family), and the command pool with its
// command buffers.
struct SessionResources {
    std::vector<VkDeviceMemory> session_memories;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    VkVideoSessionKHR video_session = VK_NULL_HANDLE;
    VkVideoSessionParametersKHR parameters = VK_NULL_HANDLE;
    ImageWithMemory dpb;
    BufferWithMemory bitstream;
    BufferWithMemory readback;
    VkFence fence = VK_NULL_HANDLE;
    CopyLane copy_lane;
};

void destroy_resources(const VulkanDevice& device, SessionResources& resources);

// The video session's share of the session: how it is sized.
struct SessionShape {
    std::uint32_t coded_width = 0;  // the stream's coded size, which every decode names
    std::uint32_t coded_height = 0;
    // The DPB image's size: the coded size rounded up to the driver's picture-access granularity
    // (a decode touches whole granules) and to even (a 4:2:0 image).
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    std::uint32_t dpb_slots = 0;          // layers of the DPB image, entries of the slot table
    std::uint32_t active_references = 0;  // the most references one picture may name
};

// What each codec keeps beside the common part.
struct H264SessionState {
    Dpb dpb;
    codec::h264::VulkanH264Sps sps;
    codec::h264::VulkanH264Pps pps;
    std::int32_t prev_pic_order_cnt_msb = 0;
    std::int32_t prev_pic_order_cnt_lsb = 0;
    // The profile the session was made for, which a later PPS may need more than.
    StdVideoH264ProfileIdc profile = STD_VIDEO_H264_PROFILE_IDC_BASELINE;
};

// The decode profile for an SPS and the PPS its pictures use.
DecodeProfile h264_decode_profile(const codec::h264::VulkanH264Sps& sps, const codec::h264::VulkanH264Pps& pps);

struct HevcSessionState {
    Dpb dpb;
    codec::hevc::HevcSps sps;
    codec::hevc::HevcPps pps;
    std::uint8_t vps_id = 0;
};

struct Av1SessionState {
    Av1Dpb dpb;
    codec::av1::Av1SequenceHeader sequence_header;
};

using CodecState = std::variant<H264SessionState, HevcSessionState, Av1SessionState>;

class CodecSession : public std::enable_shared_from_this<CodecSession> {
public:
    CodecSession(std::shared_ptr<const VulkanDevice> device, SessionResources resources, SessionShape shape,
                 std::uint64_t bitstream_alignment, CodecState state);
    ~CodecSession();
    CodecSession(const CodecSession&) = delete;
    CodecSession& operator=(const CodecSession&) = delete;

    const VulkanDevice& device() const { return *device_; }
    const SessionResources& resources() const { return resources_; }
    const SessionShape& shape() const { return shape_; }
    // The driver's minBitstreamBufferSizeAlignment, 1 when it reported 0.
    std::uint64_t bitstream_alignment() const { return bitstream_alignment_; }
    CodecState& state() { return state_; }
    const CodecState& state() const { return state_; }
    bool reset_done() const { return reset_done_; }
    void set_reset_done() { reset_done_ = true; }
    // Puts new session parameters in place of the session's, which are destroyed: no submission
    // of the session is in flight between pictures.
    void replace_parameters(VkVideoSessionParametersKHR parameters);

    // The references a picture may name: `references` cut to the session's active references.
    std::span<const std::uint32_t> active_references(std::span<const std::uint32_t> references) const;

    // The picture in a DPB layer as a GPU frame handle (the image and the layer plus one). The
    // handle holds the session, so the image lives until the last such frame is released.
    GpuFrameHandle gpu_frame(std::uint32_t layer);

private:
    std::shared_ptr<const VulkanDevice> device_;
    SessionResources resources_;
    SessionShape shape_;
    std::uint64_t bitstream_alignment_ = 1;
    CodecState state_;
    bool reset_done_ = false;
};

// The video session for the profile at the given size with its memory bound: the session and
// one allocation per binding, in the driver's order.
struct VideoSessionWithMemory {
    VkVideoSessionKHR session = VK_NULL_HANDLE;
    std::vector<VkDeviceMemory> memories;
};
Result<VideoSessionWithMemory, VulkanDecodeError> create_video_session(const VulkanDevice& device,
                                                                       const DecodeProfile& profile,
                                                                       const DecodeCapabilities& capabilities,
                                                                       const PictureFormat& format,
                                                                       const SessionShape& shape);

// The slot table of an H.264 or HEVC session: one entry per DPB layer (see Dpb).
Dpb allocate_reference_slots(std::uint32_t layers);

// The session parameters holding one H.264 SPS and PPS in their Std form.
Result<VkVideoSessionParametersKHR, VulkanDecodeError> create_h264_parameters(const VulkanDevice& device,
                                                                              VkVideoSessionKHR session,
                                                                              const codec::h264::VulkanH264Sps& sps,
                                                                              const codec::h264::VulkanH264Pps& pps);

Result<std::shared_ptr<CodecSession>, VulkanDecodeError> create_h264_session(
    std::shared_ptr<const VulkanDevice> device, const codec::h264::VulkanH264Sps& sps,
    const codec::h264::VulkanH264Pps& pps);
Result<std::shared_ptr<CodecSession>, VulkanDecodeError> create_hevc_session(
    std::shared_ptr<const VulkanDevice> device, const codec::hevc::HevcSps& sps, const codec::hevc::HevcPps& pps);
Result<std::shared_ptr<CodecSession>, VulkanDecodeError> create_av1_session(
    std::shared_ptr<const VulkanDevice> device, const codec::av1::Av1SequenceHeader& header);

}  // namespace tavrinel::decoder::vulkan
