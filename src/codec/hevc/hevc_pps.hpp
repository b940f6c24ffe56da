#pragma once
// The picture parameter set as the Vulkan decoder keeps it: no tiles, no wavefront rows, no
// deblocking control, no scaling lists, no slice header extension.

#include <cstdint>
#include <span>

#include "codec/hevc/hevc_syntax_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::hevc {

struct HevcPps {
    std::uint32_t num_extra_slice_header_bits = 0;
    std::uint32_t num_ref_idx_l0_default_active = 0;
    std::uint32_t num_ref_idx_l1_default_active = 0;
    std::int32_t init_qp = 0;
    std::uint32_t diff_cu_qp_delta_depth = 0;  // 0 unless cu_qp_delta_enabled_flag
    std::int32_t pps_cb_qp_offset = 0;
    std::int32_t pps_cr_qp_offset = 0;
    std::uint8_t pps_pic_parameter_set_id = 0;  // 0 to 63
    std::uint8_t pps_seq_parameter_set_id = 0;  // 0 to 15
    bool output_flag_present_flag = false;
    bool dependent_slice_segments_enabled_flag = false;
    bool sign_data_hiding_enabled_flag = false;
    bool cabac_init_present_flag = false;
    bool constrained_intra_pred_flag = false;
    bool transform_skip_enabled_flag = false;
    bool cu_qp_delta_enabled_flag = false;
    bool pps_slice_chroma_qp_offsets_present_flag = false;
    bool weighted_pred_flag = false;
    bool weighted_bipred_flag = false;
    bool transquant_bypass_enabled_flag = false;
    bool pps_loop_filter_across_slices_enabled_flag = false;

    // From the RBSP of a PPS unit, through slice_segment_header_extension_present_flag.
    static Result<HevcPps, HevcSyntaxError> parse(std::span<const std::uint8_t> rbsp);
    // The same through pps_loop_filter_across_slices_enabled_flag, for a reader that needs only the
    // coding tools: deblocking control, scaling lists and the rest behind them are not read.
    static Result<HevcPps, HevcSyntaxError> parse_tools(std::span<const std::uint8_t> rbsp);

    friend bool operator==(const HevcPps&, const HevcPps&) = default;
};

}  // namespace tavrinel::codec::hevc
