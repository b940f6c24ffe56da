#pragma once
// The slice header as the Vulkan decoder keeps it: I and P slices, one slice a picture,
// short-term reference list modification, sliding-window reference marking.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "codec/h264/bit_reader.hpp"
#include "codec/h264/h264_syntax_error.hpp"
#include "codec/h264/nal_unit.hpp"
#include "codec/h264/syntax_walk.hpp"
#include "codec/h264/vulkan_h264_pps.hpp"
#include "codec/h264/vulkan_h264_sps.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

// dec_ref_pic_marking, refusing adaptive (memory management) marking.
Status<H264SyntaxError> check_dec_ref_pic_marking(BitReader& reader, bool idr);

struct VulkanH264SliceHeader {
    std::optional<std::uint32_t> idr_pic_id;  // exactly for an IDR slice
    std::vector<RefPicListModification> ref_pic_list_modification_l0;
    std::uint32_t pic_parameter_set_id = 0;
    std::uint32_t frame_num = 0;
    std::uint32_t pic_order_cnt_lsb = 0;
    std::uint32_t num_ref_idx_l0_active = 0;  // 0 for an I slice
    std::int32_t slice_qp_delta = 0;
    std::uint8_t slice_type = kSliceI;  // 0 for P, 2 for I

    // From the first bit of the slice RBSP, with the parameter sets the caller chose; leaves the
    // reader at the first bit of the slice data.
    static Result<VulkanH264SliceHeader, H264SyntaxError> parse(BitReader& reader,
                                                                const VulkanH264Sps& sps,
                                                                const VulkanH264Pps& pps,
                                                                NalKind kind,
                                                                std::uint8_t nal_ref_idc);

    friend bool operator==(const VulkanH264SliceHeader&, const VulkanH264SliceHeader&) = default;
};

// The last valid SPS and PPS among the Annex B units of a decoder configuration; anything else
// (an avcC record, malformed or refused parameter sets) is passed over.
std::pair<std::optional<VulkanH264Sps>, std::optional<VulkanH264Pps>>
h264_parameter_sets_from_config(std::span<const std::uint8_t> config);

}  // namespace tavrinel::codec::h264
