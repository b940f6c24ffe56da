#include "codec/h264/h264_slice_header.hpp"

#include "codec/h264/syntax_walk.hpp"

namespace tavrinel::codec::h264 {

Result<H264SliceHeader, H264Error> H264SliceHeader::parse(BitReader& reader, const H264Sps& sps,
                                                          const H264Pps& pps, NalKind kind,
                                                          std::uint8_t nal_ref_idc) {
    if (!sps.frame_mbs_only_flag) return Err(H264Error::UnsupportedFieldCoding);
    if (sps.pic_order_cnt_type != 0) return Err(H264Error::UnsupportedPocType);
    const SliceSyntaxContext context{
        .log2_max_frame_num = sps.log2_max_frame_num,
        .log2_max_pic_order_cnt_lsb = sps.log2_max_pic_order_cnt_lsb,
        .bottom_field_pic_order_in_frame_present_flag =
            pps.bottom_field_pic_order_in_frame_present_flag,
        .redundant_pic_cnt_present_flag = pps.redundant_pic_cnt_present_flag,
        .entropy_coding_mode_flag = pps.entropy_coding_mode_flag,
        .weighted_pred_flag = false,  // I slices carry no weights
        .deblocking_filter_control_present_flag = pps.deblocking_filter_control_present_flag,
        .num_ref_idx_l0_default_active = pps.num_ref_idx_l0_default_active,
    };
    const auto check = [](SliceStep step, const SliceElements& slice) -> Status<H264Error> {
        if (step == SliceStep::SliceType && slice.slice_class != kSliceI) {
            return Err(H264Error::UnsupportedSliceType);
        }
        return {};
    };
    const auto elements = walk_slice_header<H264Error>(reader, context, kind, nal_ref_idc, check,
                                                       parse_dec_ref_pic_marking);
    if (!elements) return Err(elements.error());
    // The software decoder has no loop filter: a slice that asks for it would decode to wrong
    // pictures reported as right.
    if (elements->disable_deblocking_filter_idc != 1) return Err(H264Error::UnsupportedDeblocking);
    H264SliceHeader header;
    header.idr_pic_id = elements->idr_pic_id;
    header.pic_order_cnt_lsb = elements->pic_order_cnt_lsb;
    header.first_mb_in_slice = elements->first_mb_in_slice;
    header.pic_parameter_set_id = elements->pic_parameter_set_id;
    header.frame_num = elements->frame_num;
    header.slice_qp_delta = elements->slice_qp_delta;
    return header;
}

}  // namespace tavrinel::codec::h264
