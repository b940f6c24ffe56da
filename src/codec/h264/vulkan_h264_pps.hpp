#pragma once
// The picture parameter set as the Vulkan decoder keeps it: one slice group, no redundant
// pictures, flat scaling.

#include <cstdint>
#include <span>

#include "codec/h264/h264_syntax_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

struct VulkanH264Pps {
    std::uint32_t pic_parameter_set_id = 0;
    std::uint32_t seq_parameter_set_id = 0;
    std::uint32_t num_ref_idx_l0_default_active = 0;
    std::uint32_t num_ref_idx_l1_default_active = 0;
    std::uint32_t weighted_bipred_idc = 0;
    std::int32_t pic_init_qp = 0;
    std::int32_t chroma_qp_index_offset = 0;
    std::int32_t second_chroma_qp_index_offset = 0;  // chroma_qp_index_offset when absent
    bool entropy_coding_mode_flag = false;
    bool weighted_pred_flag = false;
    bool constrained_intra_pred_flag = false;
    bool deblocking_filter_control_present_flag = false;
    bool bottom_field_pic_order_in_frame_present_flag = false;  // adds a slice header element
    bool transform_8x8_mode_flag = false;

    static Result<VulkanH264Pps, H264SyntaxError> parse(std::span<const std::uint8_t> rbsp);

    friend bool operator==(const VulkanH264Pps&, const VulkanH264Pps&) = default;
};

}  // namespace tavrinel::codec::h264
