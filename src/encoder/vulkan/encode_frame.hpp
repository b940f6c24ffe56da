#pragma once
// The recording, submission and readback of one frame of a Vulkan encode session: the source
// upload, the coding scope with the codec's picture, the feedback query and the copy of the
// bitstream out of its mapped buffer. One frame at a time; the caller has filled the staging
// buffer.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "encoder/vulkan/encode_device.hpp"
#include "encoder/vulkan/encode_gop.hpp"
#include "encoder/vulkan/encode_resources.hpp"

namespace tavrinel::encoder::vulkan {

struct EncodeRateControl;

// What a frame is recorded against: the session's objects and decisions.
struct FrameTarget {
    const VulkanEncodeDevice* device = nullptr;
    const EncodeResources* resources = nullptr;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t bitstream_size = 0;
    std::uint32_t dpb_slots = 1;
    // Frames are reconstructed into the DPB (the session has slots); without, no setup slot.
    bool reconstructs = true;
    // The session has not been reset yet: its coding state and rate control are set first.
    bool needs_reset = true;
    // The DPB layers hold nothing yet (first frame, or an intra-only session).
    bool first_frame = true;
    const EncodeRateControl* rate_control = nullptr;
    // The feedback query reports where in the buffer the bitstream starts (else at 0).
    bool feedback_offset = false;
};

// The frame's bitstream bytes. CallFailed with the failing call's name; a feedback query that
// reports a failed encode or no bytes is a failure too.
Result<std::vector<std::uint8_t>, VulkanEncodeError> encode_h264_frame(const FrameTarget& target,
                                                                       const H264Frame& frame);
Result<std::vector<std::uint8_t>, VulkanEncodeError> encode_hevc_frame(const FrameTarget& target,
                                                                       const HevcFrame& frame);
Result<std::vector<std::uint8_t>, VulkanEncodeError> encode_av1_frame(const FrameTarget& target, const Av1Frame& frame);

}  // namespace tavrinel::encoder::vulkan
