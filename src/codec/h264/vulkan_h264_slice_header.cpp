/*
 * Reads an H.264 slice header through the shared walk_slice_header, with two callbacks that turn
 * down what the decoder does not handle, and copies the remaining elements into
 * VulkanH264SliceHeader. The SPS and PPS must be parsed first, because field widths and the
 * presence of some elements depend on them. A separate function finds those two sets in an Annex B
 * configuration and keeps whichever could be parsed.
 */
#include "codec/h264/vulkan_h264_slice_header.hpp"

namespace tavrinel::codec::h264 {

namespace {

// Handed to walk_slice_header, which names the step it has reached. Each case tests only the
// fields belonging to that step, and an empty status accepts them.
Status<H264SyntaxError> accept_vulkan_slice(SliceStep step, const SliceElements& slice) {
    switch (step) {
        case SliceStep::FirstMb:
            if (slice.first_mb_in_slice != 0) {
                return Err(H264SyntaxError::unsupported(
                    "multi-slice pictures are not supported (first_mb_in_slice must be 0)"));
            }
            return {};
        case SliceStep::SliceType:
            if (slice.slice_class != kSliceP && slice.slice_class != kSliceI) {
                return Err(
                    H264SyntaxError::unsupported("only I- and P-slices are supported this round"));
            }
            return {};
        case SliceStep::Modification:
            // back() needs a non-empty list, so the walk must have appended an entry before it
            // reports this step. Only the newest entry is tested.
            if (slice.ref_pic_list_modification_l0.back().modification_of_pic_nums_idc == 2) {
                return Err(H264SyntaxError::unsupported(
                    "long-term reference picture modification is not supported"));
            }
            return {};
    }
    return {};
}

}  // namespace

// Without IDR a clear flag ends the marking syntax, so nothing more is consumed. The IDR form has
// different flags and is left to parse_dec_ref_pic_marking.
Status<H264SyntaxError> check_dec_ref_pic_marking(BitReader& reader, bool idr) {
    if (!idr) {
        bool adaptive = false;
        TAV_H264_READ(adaptive, reader.read_flag());
        if (adaptive) {
            return Err(H264SyntaxError::unsupported(
                "adaptive_ref_pic_marking_mode_flag (MMCO) is not supported; sliding window only"));
        }
        return {};
    }
    TAV_H264_CHECK(parse_dec_ref_pic_marking(reader, true));
    return {};
}

Result<VulkanH264SliceHeader, H264SyntaxError> VulkanH264SliceHeader::parse(
    BitReader& reader, const VulkanH264Sps& sps, const VulkanH264Pps& pps, NalKind kind,
    std::uint8_t nal_ref_idc) {
    // These values steer the bit positions: with log2_max_frame_num 4, frame_num takes 4 bits and
    // holds 0 to 15. A parameter set that does not belong to the slice would shift every element
    // read after the first wrong width.
    const SliceSyntaxContext context{
        .log2_max_frame_num = sps.log2_max_frame_num,
        .log2_max_pic_order_cnt_lsb = sps.log2_max_pic_order_cnt_lsb,
        .bottom_field_pic_order_in_frame_present_flag =
            pps.bottom_field_pic_order_in_frame_present_flag,
        .redundant_pic_cnt_present_flag = false,  // refused with the PPS
        .entropy_coding_mode_flag = pps.entropy_coding_mode_flag,
        .weighted_pred_flag = pps.weighted_pred_flag,
        .deblocking_filter_control_present_flag = pps.deblocking_filter_control_present_flag,
        .num_ref_idx_l0_default_active = pps.num_ref_idx_l0_default_active,
    };
    // Not const, so that the modification list can be moved out below instead of copied.
    auto elements = walk_slice_header<H264SyntaxError>(reader, context, kind, nal_ref_idc, accept_vulkan_slice,
                                                       check_dec_ref_pic_marking);
    if (!elements) return Err(elements.error());
    VulkanH264SliceHeader header;
    header.idr_pic_id = elements->idr_pic_id;
    header.ref_pic_list_modification_l0 = std::move(elements->ref_pic_list_modification_l0);
    header.pic_parameter_set_id = elements->pic_parameter_set_id;
    header.frame_num = elements->frame_num;
    header.pic_order_cnt_lsb = elements->pic_order_cnt_lsb;
    header.num_ref_idx_l0_active = elements->num_ref_idx_l0_active;
    header.slice_qp_delta = elements->slice_qp_delta;
    header.slice_type = elements->slice_class;
    return header;
}

std::pair<std::optional<VulkanH264Sps>, std::optional<VulkanH264Pps>>
h264_parameter_sets_from_config(std::span<const std::uint8_t> config) {
    std::pair<std::optional<VulkanH264Sps>, std::optional<VulkanH264Pps>> found;
    if (config.empty()) return found;
    const auto units = split_annex_b(config);
    // Input that cannot be split is treated like an empty configuration: both halves of the pair
    // stay empty and no error is reported.
    if (!units) return found;
    for (const auto unit : *units) {
        const auto nal = parse_nal_unit(unit);
        if (!nal) continue;
        if (nal->kind == NalKind::Sps) {
            // Assigned only on success, so a broken SPS does not erase an earlier good one, while
            // a later good one replaces it.
            if (auto sps = VulkanH264Sps::parse(nal->payload)) found.first = std::move(*sps);
        } else if (nal->kind == NalKind::Pps) {
            if (auto pps = VulkanH264Pps::parse(nal->payload)) found.second = std::move(*pps);
        }
    }
    return found;
}

}  // namespace tavrinel::codec::h264
