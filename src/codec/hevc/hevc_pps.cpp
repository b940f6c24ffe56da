/*
 * Reads an HEVC PPS in three consecutive stretches that share one BitReader. Elements carry no
 * lengths or tags, so the stretches must run in this order and each must consume exactly its own
 * elements. The first failed read or refused feature ends the parse with its error. parse runs all
 * three stretches, while parse_tools stops after the second and so accepts sets that parse refuses
 * for something further on.
 */
#include "codec/hevc/hevc_pps.hpp"

#include "codec/hevc/read_helpers.hpp"

namespace tavrinel::codec::hevc {

namespace {

using h264::BitReader;
using h264::H264Error;
using detail::kMaxSpsId;
using detail::kMaxPpsId;
using detail::read_id;
using detail::refuse_if_set;

// pps_pic_parameter_set_id to init_qp_minus26.
Status<HevcSyntaxError> read_head(BitReader& reader, HevcPps& pps) {
    // Both ids are bounded as they are read, to 63 and 15, which lets them fit the 8-bit fields.
    TAV_H264_READ(pps.pps_pic_parameter_set_id, read_id(reader, kMaxPpsId));
    TAV_H264_READ(pps.pps_seq_parameter_set_id, read_id(reader, kMaxSpsId));
    TAV_H264_READ(pps.dependent_slice_segments_enabled_flag, reader.read_flag());
    TAV_H264_READ(pps.output_flag_present_flag, reader.read_flag());
    // Three bits, so 0 to 7. The slice header parser later uses it as the width of a field to
    // skip.
    TAV_H264_READ(pps.num_extra_slice_header_bits, reader.read_bits(3));
    TAV_H264_READ(pps.sign_data_hiding_enabled_flag, reader.read_flag());
    TAV_H264_READ(pps.cabac_init_present_flag, reader.read_flag());
    std::uint32_t minus1 = 0;
    TAV_H264_READ(minus1, reader.read_ue());
    pps.num_ref_idx_l0_default_active = minus1 + 1;  // ue(v) is at most 2^32 - 2
    TAV_H264_READ(minus1, reader.read_ue());
    pps.num_ref_idx_l1_default_active = minus1 + 1;
    std::int32_t init_qp_minus26 = 0;
    TAV_H264_READ(init_qp_minus26, reader.read_se());
    // Summed in 64 bits because 26 plus a value near INT32_MAX would overflow 32. A coded -4 gives
    // an initial QP of 22. Only the upper end needs the check, since adding 26 cannot pass the
    // lower one.
    const std::int64_t init_qp = std::int64_t{26} + init_qp_minus26;
    if (init_qp > INT32_MAX) return Err(H264Error::FieldOverflow);
    pps.init_qp = static_cast<std::int32_t>(init_qp);
    return {};
}

// constrained_intra_pred_flag to pps_loop_filter_across_slices_enabled_flag.
Status<HevcSyntaxError> read_tools(BitReader& reader, HevcPps& pps) {
    TAV_H264_READ(pps.constrained_intra_pred_flag, reader.read_flag());
    TAV_H264_READ(pps.transform_skip_enabled_flag, reader.read_flag());
    TAV_H264_READ(pps.cu_qp_delta_enabled_flag, reader.read_flag());
    // The depth is in the stream only when the flag is set; reading it regardless would misplace
    // every element after it.
    if (pps.cu_qp_delta_enabled_flag) TAV_H264_READ(pps.diff_cu_qp_delta_depth, reader.read_ue());
    TAV_H264_READ(pps.pps_cb_qp_offset, reader.read_se());
    TAV_H264_READ(pps.pps_cr_qp_offset, reader.read_se());
    TAV_H264_READ(pps.pps_slice_chroma_qp_offsets_present_flag, reader.read_flag());
    TAV_H264_READ(pps.weighted_pred_flag, reader.read_flag());
    TAV_H264_READ(pps.weighted_bipred_flag, reader.read_flag());
    TAV_H264_READ(pps.transquant_bypass_enabled_flag, reader.read_flag());
    // A set flag would put the tile layout ahead of the loop filter flag. Refusing it here means
    // that flag directly follows the two checks.
    TAV_H264_CHECK(refuse_if_set(reader, "tiles_enabled_flag == 1 is not supported"));
    TAV_H264_CHECK(
        refuse_if_set(reader, "entropy_coding_sync_enabled_flag (WPP) == 1 is not supported"));
    TAV_H264_READ(pps.pps_loop_filter_across_slices_enabled_flag, reader.read_flag());
    return {};
}

// deblocking_filter_control_present_flag to slice_segment_header_extension_present_flag. The
// session describes the PPS with no scaling lists and no slice header extension, so a stream
// that has either would be misparsed by the hardware.
Status<HevcSyntaxError> read_tail(BitReader& reader) {
    // A clear flag means no deblocking fields follow, so the scaling list flag is the next bit.
    // The same holds for the scaling list data after it.
    TAV_H264_CHECK(refuse_if_set(
        reader, "deblocking_filter_control_present_flag == 1 is not supported this round"));
    TAV_H264_CHECK(
        refuse_if_set(reader, "pps_scaling_list_data_present_flag == 1 is not supported"));
    // This and the next value are dropped, but they must be consumed to reach the extension flag
    // behind them. Only a failed read matters here.
    TAV_H264_CHECK(reader.read_flag());  // lists_modification_present_flag
    TAV_H264_CHECK(reader.read_ue());    // log2_parallel_merge_level_minus2
    TAV_H264_CHECK(refuse_if_set(
        reader, "slice_segment_header_extension_present_flag == 1 is not supported"));
    return {};
}

}  // namespace

Result<HevcPps, HevcSyntaxError> HevcPps::parse(std::span<const std::uint8_t> rbsp) {
    BitReader reader(rbsp);
    HevcPps pps;
    TAV_H264_CHECK(read_head(reader, pps));
    TAV_H264_CHECK(read_tools(reader, pps));
    // Takes no pps because it stores nothing: it only decides whether the set is accepted.
    TAV_H264_CHECK(read_tail(reader));
    return pps;
}

// Tiles and wavefront rows are still refused here, since those checks sit in read_tools.
Result<HevcPps, HevcSyntaxError> HevcPps::parse_tools(std::span<const std::uint8_t> rbsp) {
    BitReader reader(rbsp);
    HevcPps pps;
    TAV_H264_CHECK(read_head(reader, pps));
    TAV_H264_CHECK(read_tools(reader, pps));
    return pps;
}

}  // namespace tavrinel::codec::hevc
