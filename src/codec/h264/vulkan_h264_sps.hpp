#pragma once
// The sequence parameter set as the Vulkan decoder keeps it: progressive 4:2:0 8-bit pictures with
// picture order count type 0 and flat scaling.

#include <cstdint>
#include <span>

#include "codec/h264/h264_syntax_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

struct VulkanH264Sps {
    std::uint32_t seq_parameter_set_id = 0;
    std::uint32_t log2_max_frame_num = 0;  // 4 to 16
    std::uint32_t max_frame_num = 0;
    std::uint32_t log2_max_pic_order_cnt_lsb = 0;  // 4 to 16
    std::uint32_t max_num_ref_frames = 0;          // up to 16
    std::uint32_t pic_width_in_mbs = 0;
    std::uint32_t pic_height_in_map_units = 0;
    std::uint32_t display_width = 0;
    std::uint32_t display_height = 0;
    std::uint8_t profile_idc = 0;
    std::uint8_t level_idc = 0;
    // Where the display window starts, in luma samples.
    std::uint32_t crop_left = 0;
    std::uint32_t crop_top = 0;

    static Result<VulkanH264Sps, H264SyntaxError> parse(std::span<const std::uint8_t> rbsp);

    friend bool operator==(const VulkanH264Sps&, const VulkanH264Sps&) = default;
};

}  // namespace tavrinel::codec::h264
