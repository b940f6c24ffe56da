/*
 * Reads the start of an HEVC slice segment header, as far as the short-term reference picture set,
 * and stops early for IDR pictures, which have none. The PPS decides which optional bits are
 * present and the SPS how wide the picture order count is, so both must be the ones the slice was
 * coded with. A second function collects such sets from an Annex B configuration.
 */
#include "codec/hevc/hevc_slice_header.hpp"

#include "codec/h264/nal_unit.hpp"
#include "codec/hevc/read_helpers.hpp"

namespace tavrinel::codec::hevc {

namespace {

using h264::BitReader;
using h264::H264Error;

// HEVC numbers the types 0 for B, 1 for P and 2 for I, unlike H.264, where 0 is P. Anything above
// 2 is invalid and reported as an overflow.
Result<std::uint8_t, HevcSyntaxError> read_slice_type(BitReader& reader) {
    std::uint32_t slice_type = 0;
    TAV_H264_READ(slice_type, reader.read_ue());
    switch (slice_type) {
        case kHevcSliceI:
        case kHevcSliceP: return static_cast<std::uint8_t>(slice_type);
        case 0: return Err(HevcSyntaxError::unsupported("B-slices are not supported this round"));
        default: return Err(H264Error::FieldOverflow);
    }
}

Result<HevcSliceHeader::NonIdr, HevcSyntaxError> read_non_idr(BitReader& reader,
                                                              const HevcSps& sps) {
    HevcSliceHeader::NonIdr picture;
    // The width comes from the SPS: with 8 bits the value runs from 0 to 255 and then wraps.
    TAV_H264_READ(picture.slice_pic_order_cnt_lsb, reader.read_bits(sps.log2_max_pic_order_cnt_lsb));
    // With this flag clear the reference picture set is coded in the slice itself, directly behind
    // the flag, where the next read expects it.
    TAV_H264_CHECK(detail::refuse_if_set(
        reader,
        "short_term_ref_pic_set_sps_flag == 1 references an SPS-level RPS list, but "
        "HevcSps::parse always leaves the SPS's list empty"));
    TAV_H264_READ(picture.st_ref_pic_set, parse_st_ref_pic_set(reader));
    return picture;
}

}  // namespace

Result<HevcSliceHeader, HevcSyntaxError> HevcSliceHeader::parse(BitReader& reader,
                                                                const HevcSps& sps,
                                                                const HevcPps& pps,
                                                                HevcNalKind kind) {
    bool first_slice_segment = false;
    TAV_H264_READ(first_slice_segment, reader.read_flag());
    // The first segment carries neither a dependent-slice flag nor a segment address, so past this
    // check neither has to be read.
    if (!first_slice_segment) {
        return Err(HevcSyntaxError::unsupported(
            "multi-slice pictures are not supported (first_slice_segment_in_pic_flag must be 1)"));
    }
    // A CRA picture has this flag just as an IDR picture does, yet it still goes on to the non-IDR
    // part below.
    if (kind == HevcNalKind::Idr || kind == HevcNalKind::Cra) {
        TAV_H264_CHECK(reader.read_flag());  // no_output_of_prior_pics_flag
    }
    HevcSliceHeader header;
    TAV_H264_READ(header.slice_pic_parameter_set_id, reader.read_ue());
    // The bits have no use here but stand before slice_type, so they must be consumed.
    TAV_H264_CHECK(reader.read_bits(pps.num_extra_slice_header_bits));  // slice_reserved_flag
    TAV_H264_READ(header.slice_type, read_slice_type(reader));
    if (pps.output_flag_present_flag) TAV_H264_CHECK(reader.read_flag());  // pic_output_flag
    // Leaving non_idr empty is what makes idr() return true.
    if (kind == HevcNalKind::Idr) return header;
    TAV_H264_READ(header.non_idr, read_non_idr(reader, sps));
    return header;
}

std::pair<std::optional<HevcSps>, std::optional<HevcPps>> hevc_parameter_sets_from_config(
    std::span<const std::uint8_t> config) {
    std::pair<std::optional<HevcSps>, std::optional<HevcPps>> found;
    if (config.empty()) return found;
    const auto units = h264::split_annex_b(config);
    if (!units) return found;
    for (const auto unit : *units) {
        const auto nal = parse_hevc_nal_header(unit);
        // A unit that is too short or belongs to another layer is skipped without losing the sets
        // around it.
        if (!nal) continue;
        if (nal->kind == HevcNalKind::Sps) {
            if (auto sps = HevcSps::parse(nal->rbsp)) found.first = *sps;
        } else if (nal->kind == HevcNalKind::Pps) {
            // The full parse is used, so a PPS with deblocking control or scaling lists is passed
            // over and an earlier accepted one stays.
            if (auto pps = HevcPps::parse(nal->rbsp)) found.second = *pps;
        }
    }
    return found;
}

}  // namespace tavrinel::codec::hevc
