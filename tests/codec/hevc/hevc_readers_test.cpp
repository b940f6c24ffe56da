// The HEVC header readers on units written field by field: the NAL unit header, the refusals and
// limits no encoder at hand produces, and the parameter sets of a decoder configuration.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/field_writer.hpp"
#include "codec/hevc/hevc_slice_header.hpp"

namespace tavrinel::codec::hevc {
namespace {

using codec::testing::FieldWriter;
using h264::H264Error;

// Feeds the HEVC header readers bits written field by field and checks the value, refusal or error
// that comes back. SpsSpec, PpsSpec and SliceSpec hold coded values with defaults the readers
// accept, the writer functions put them down in syntax order, and a table case changes just the
// fields it is about. Slices are parsed with parameter sets built by the same writers, so both
// must come from matching specs. This function maps a signed value to its unsigned
// exponential-Golomb code number: 3 becomes 5, -2 becomes 4 and 0 stays 0.
FieldWriter& se(FieldWriter& w, std::int64_t value) {
    return w.ue(value > 0 ? static_cast<std::uint32_t>(2 * value - 1) : static_cast<std::uint32_t>(-2 * value));
}

// The fields hold values as coded, so those named minus something are smaller than what HevcSps
// keeps: max_dec_pic_buffering_minus1 of 2 means 3 pictures. The defaults must stay an accepted
// SPS, because the slice tests parse against them and the refusal cases rely on their one change
// being the cause.
struct SpsSpec {
    std::uint32_t max_sub_layers_minus1 = 0;
    std::uint32_t sps_id = 0;
    std::uint32_t chroma_format_idc = 1;
    bool end_after_chroma = false;  // the data ends right behind chroma_format_idc
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    bool conformance_window = false;
    std::uint32_t bit_depth_luma_minus8 = 0;
    std::uint32_t bit_depth_chroma_minus8 = 0;
    // Gives an order count of 4 + 4 = 8 bits, the width slice_rbsp writes; changing this default
    // means changing the writer too.
    std::uint32_t log2_max_poc_lsb_minus4 = 4;
    std::uint32_t max_dec_pic_buffering_minus1 = 2;
    std::uint32_t log2_min_cb_minus3 = 0;
    bool scaling_list = false;
    bool pcm = false;
    // A count above 0 is refused, so no set is written behind it. The same goes for the contents
    // that the PCM and scaling list flags would announce.
    std::uint32_t short_term_ref_pic_sets = 0;
    bool long_term = false;
};

// The order of the calls is the syntax order of the SPS. A field moved or given another width
// shifts each one behind it, and the reader would then fail on an unrelated element.
FieldWriter sps_fields(const SpsSpec& s) {
    FieldWriter w;
    w.u(0, 4).u(s.max_sub_layers_minus1, 3).u(1, 1);
    // profile_tier_level: space 0, tier 1, Main; compatibility Main; progressive, frame only;
    // level 3.0.
    w.u(0, 2).u(1, 1).u(1, 5).u(0x60000000, 32).u(0b1001, 4).u(0, 32).u(0, 12).u(90, 8);
    w.ue(s.sps_id).ue(s.chroma_format_idc);
    if (s.end_after_chroma) return w;
    // separate_colour_plane_flag is present for chroma_format_idc 3 alone; written for another
    // format, it would shift the width.
    if (s.chroma_format_idc == 3) w.u(0, 1);
    w.ue(s.width).ue(s.height).u(s.conformance_window, 1);
    // The four window offsets. They leave the kept size alone: KeptFieldsAndTheEndOfTheData sets
    // the window and still expects 64 by 48.
    if (s.conformance_window) w.ue(0).ue(4).ue(0).ue(2);
    w.ue(s.bit_depth_luma_minus8).ue(s.bit_depth_chroma_minus8).ue(s.log2_max_poc_lsb_minus4);
    w.u(1, 1).ue(s.max_dec_pic_buffering_minus1).ue(0).ue(0);
    // Coding blocks run from 2^3 to 2^(3+3) = 64 samples and transform blocks from 2^2 to 2^(2+3)
    // = 32. The last two values, the inter and intra hierarchy depths, differ, so a reader that
    // swapped them would give 1 where the test expects 2.
    w.ue(s.log2_min_cb_minus3).ue(3).ue(0).ue(3).ue(1).ue(2);
    w.u(s.scaling_list, 1).u(1, 1).u(1, 1).u(s.pcm, 1).ue(s.short_term_ref_pic_sets).u(s.long_term, 1);
    return w.u(1, 1).u(0, 1).u(0, 1).u(0, 1);  // temporal MVP, no smoothing, no VUI, no extension
}

std::vector<std::uint8_t> sps_rbsp(const SpsSpec& s) { return sps_fields(s).rbsp(); }

// Coded values again, with defaults that form an accepted PPS. The same spec also steers
// slice_rbsp, because two of its fields decide which elements a slice header contains.
struct PpsSpec {
    std::uint32_t pps_id = 0;
    std::uint32_t sps_id = 0;
    bool output_flag_present = false;
    // Written in 3 bits, so at most 7. slice_rbsp writes this many reserved zero bits behind the
    // PPS id.
    std::uint32_t extra_slice_header_bits = 0;
    std::int64_t init_qp_minus26 = 0;
    bool cu_qp_delta = false;
    bool tiles = false;
    bool deblocking_control = false;
    bool scaling_list_data = false;
    bool header_extension = false;
    bool cut_before_tail = false;  // the data ends behind deblocking_filter_control_present_flag
};

FieldWriter pps_fields(const PpsSpec& p) {
    FieldWriter w;
    w.ue(p.pps_id).ue(p.sps_id).u(0, 1).u(p.output_flag_present, 1).u(p.extra_slice_header_bits, 3);
    w.u(1, 1).u(0, 1).ue(2).ue(0);
    se(w, p.init_qp_minus26);
    w.u(0, 1).u(0, 1).u(p.cu_qp_delta, 1);
    // The depth exists in the syntax only behind a set cu_qp_delta_enabled_flag; without this
    // condition the chroma offsets would be misread.
    if (p.cu_qp_delta) w.ue(1);
    // The Cb and Cr offsets differ in sign and size, so swapping them or losing the sign shows in
    // the test.
    se(w, -2);
    se(w, 3);
    w.u(0, 1).u(1, 1).u(0, 1).u(0, 1).u(p.tiles, 1).u(0, 1).u(1, 1).u(p.deblocking_control, 1);
    if (p.cut_before_tail) return w;
    w.u(p.scaling_list_data, 1).u(0, 1).ue(0).u(p.header_extension, 1);
    return w.u(0, 1);  // no extension
}

std::vector<std::uint8_t> pps_rbsp(const PpsSpec& p) { return pps_fields(p).rbsp(); }

// For specs the reader accepts: the value is taken without looking at the error.
HevcSps parsed_sps(const SpsSpec& s = {}) { return HevcSps::parse(sps_rbsp(s)).value(); }
HevcPps parsed_pps(const PpsSpec& p = {}) { return HevcPps::parse(pps_rbsp(p)).value(); }

HevcSyntaxError refusal(const char* text) { return HevcSyntaxError::unsupported(text); }

// The two header bytes hold one forbidden bit, six bits of type, six of layer id and three of
// temporal id plus one. The layer id straddles the bytes, so both halves are tried: 0x41 0x01 sets
// its top bit, layer 32, and 0x40 0x09 gives layer 1. A temporal id field of 0 is refused with the
// same error as a missing byte.
TEST(HevcNalHeader, HeaderBytesAndTheirLimits) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> unit;
        std::optional<HevcSyntaxError> error;
        HevcNalKind kind = HevcNalKind::Other;
    } cases[] = {
        {"VPS, layer 0, TemporalId 0", {0x40, 0x01}, std::nullopt, HevcNalKind::Vps},
        {"one byte", {0x40}, H264Error::Truncated},
        {"nuh_temporal_id_plus1 0", {0x40, 0x00}, H264Error::Truncated},
        {"layer 32", {0x41, 0x01}, refusal("nuh_layer_id != 0 (multi-layer/scalable HEVC) is not supported")},
        {"layer 1", {0x40, 0x09}, refusal("nuh_layer_id != 0 (multi-layer/scalable HEVC) is not supported")},
        {"IDR_W_RADL", {19 << 1, 0x01}, std::nullopt, HevcNalKind::Idr},
        {"IDR_N_LP", {20 << 1, 0x01}, std::nullopt, HevcNalKind::Idr},
        {"CRA", {21 << 1, 0x01}, std::nullopt, HevcNalKind::Cra},
        {"RASL_R", {9 << 1, 0x01}, std::nullopt, HevcNalKind::Slice},
        {"BLA_W_LP", {16 << 1, 0x01}, std::nullopt, HevcNalKind::Other},
        {"SPS", {33 << 1, 0x01}, std::nullopt, HevcNalKind::Sps},
        {"PPS", {34 << 1, 0x01}, std::nullopt, HevcNalKind::Pps},
        {"forbidden_zero_bit set", {0x80 | (34 << 1), 0x01}, std::nullopt, HevcNalKind::Pps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto unit = parse_hevc_nal_header(c.unit);
        ASSERT_EQ(unit.ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(unit.error(), *c.error);
            continue;
        }
        EXPECT_EQ(unit->kind, c.kind);
        // The mask drops the forbidden bit, which the reader ignores: 0x80 | (34 << 1) is 0xC4,
        // shifted right 0x62, and masked 34, a PPS.
        EXPECT_EQ(unit->nal_unit_type, (c.unit[0] >> 1) & 0x3F);
        EXPECT_TRUE(unit->rbsp.empty());
    }
    const auto temporal = parse_hevc_nal_header(std::vector<std::uint8_t>{0x02, 0x03});
    EXPECT_EQ(temporal->temporal_id, 2);
    EXPECT_EQ(temporal->nal_unit_type, 1);
}

// A 03 is dropped when two zero bytes stand before it, and the count of zeros starts again there.
// So in 0 0 3 3 the second 03 stays, 0 3 keeps its byte for want of a second zero, and 0 0 0 3 0 0
// 3 0 loses both, leaving six zeros.
TEST(HevcNalHeader, EmulationPreventionIsRemovedBehindTheHeader) {
    const struct {
        std::vector<std::uint8_t> body;
        std::vector<std::uint8_t> rbsp;
    } cases[] = {
        {{0, 0, 3, 1}, {0, 0, 1}},
        {{0, 0, 3, 3}, {0, 0, 3}},
        {{0, 3}, {0, 3}},
        {{0, 0, 0, 3, 0, 0, 3, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> unit = {0x40, 0x01};
        unit.insert(unit.end(), c.body.begin(), c.body.end());
        const auto parsed = parse_hevc_nal_header(unit);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(std::vector<std::uint8_t>(parsed->rbsp.span().begin(), parsed->rbsp.span().end()), c.rbsp);
    }
    // The header's own bytes never count as zeros before a 03.
    const auto parsed = parse_hevc_nal_header(std::vector<std::uint8_t>{0x00, 0x01, 0x03});
    EXPECT_EQ(parsed->rbsp.size(), 1u);
}

// An empty error means the SPS must be accepted. The limits come in pairs, the last value allowed
// and the first refused: 15 codes 16 pictures and 16 codes 17. The largest inputs test the offset
// sums, where 0xFFFFFFFC + 4 and 0xFFFFFFFD + 3 would both wrap to 0 in 32 bits and must give
// FieldOverflow instead.
TEST(HevcSpsReader, RefusalsAndLimits) {
    const struct {
        const char* name;
        SpsSpec spec;
        std::optional<HevcSyntaxError> error;
    } cases[] = {
        {"Main 4:2:0 8-bit", {}, std::nullopt},
        {"conformance window", {.conformance_window = true}, std::nullopt},
        {"two sub-layers", {.max_sub_layers_minus1 = 1},
         refusal("sps_max_sub_layers_minus1 != 0 (temporal scalability) is not supported")},
        {"monochrome", {.chroma_format_idc = 0}, refusal("only chroma_format_idc == 1 (4:2:0) is supported")},
        {"4:2:2", {.chroma_format_idc = 2}, refusal("only chroma_format_idc == 1 (4:2:0) is supported")},
        {"4:4:4", {.chroma_format_idc = 3}, refusal("only chroma_format_idc == 1 (4:2:0) is supported")},
        {"10-bit luma", {.bit_depth_luma_minus8 = 2}, refusal("only 8-bit samples are supported")},
        {"10-bit chroma", {.bit_depth_chroma_minus8 = 2}, refusal("only 8-bit samples are supported")},
        {"scaling lists", {.scaling_list = true}, refusal("scaling_list_enabled_flag == 1 is not supported")},
        {"PCM", {.pcm = true}, refusal("pcm_enabled_flag == 1 is not supported this round")},
        {"SPS-level reference picture sets", {.short_term_ref_pic_sets = 1},
         refusal("SPS-level num_short_term_ref_pic_sets > 0 is not supported this round")},
        {"long-term references", {.long_term = true},
         refusal("long_term_ref_pics_present_flag == 1 is not supported this round")},
        {"16 pictures", {.max_dec_pic_buffering_minus1 = 15}, std::nullopt},
        {"17 pictures", {.max_dec_pic_buffering_minus1 = 16},
         refusal("sps_max_dec_pic_buffering_minus1 > 15 (more than 16 pictures) is not supported")},
        {"largest ue(v) pictures", {.max_dec_pic_buffering_minus1 = 0xFFFFFFFE},
         refusal("sps_max_dec_pic_buffering_minus1 > 15 (more than 16 pictures) is not supported")},
        {"sps id 15", {.sps_id = 15}, std::nullopt},
        {"sps id 16", {.sps_id = 16}, H264Error::FieldOverflow},
        {"sps id 256 (8 bits would read 0)", {.sps_id = 256}, H264Error::FieldOverflow},
        {"poc lsb + 4 overflows", {.log2_max_poc_lsb_minus4 = 0xFFFFFFFC}, H264Error::FieldOverflow},
        {"coding block + 3 overflows", {.log2_min_cb_minus3 = 0xFFFFFFFD}, H264Error::FieldOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sps = HevcSps::parse(sps_rbsp(c.spec));
        ASSERT_EQ(sps.ok(), !c.error.has_value()) << (sps.ok() ? "" : sps.error().message());
        if (c.error) {
            EXPECT_EQ(sps.error(), *c.error);
        }
    }
}

TEST(HevcSpsReader, KeptFieldsAndTheEndOfTheData) {
    const auto sps = parsed_sps({.sps_id = 15, .conformance_window = true, .max_dec_pic_buffering_minus1 = 15});
    EXPECT_EQ(sps.sps_seq_parameter_set_id, 15);
    EXPECT_EQ(sps.sps_max_dec_pic_buffering, 16u);
    EXPECT_EQ(sps.pic_width_in_luma_samples, 64u);
    EXPECT_EQ(sps.pic_height_in_luma_samples, 48u);
    EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb, 8u);
    EXPECT_EQ(sps.log2_min_luma_coding_block_size, 3u);
    EXPECT_EQ(sps.log2_diff_max_min_luma_coding_block_size, 3u);
    EXPECT_EQ(sps.log2_min_luma_transform_block_size, 2u);
    EXPECT_EQ(sps.max_transform_hierarchy_depth_intra, 2u);
    EXPECT_EQ(sps.general_profile_idc, 1);
    EXPECT_EQ(sps.general_level_idc, 90);
    EXPECT_TRUE(sps.general_tier_flag);
    EXPECT_TRUE(sps.general_progressive_source_flag);
    EXPECT_TRUE(sps.general_frame_only_constraint_flag);
    EXPECT_FALSE(sps.general_interlaced_source_flag);
    EXPECT_TRUE(sps.amp_enabled_flag && sps.sample_adaptive_offset_enabled_flag);
    EXPECT_TRUE(sps.sps_temporal_mvp_enabled_flag);
    EXPECT_FALSE(sps.strong_intra_smoothing_enabled_flag);

    // chroma_format_idc 3 with no bit left for separate_colour_plane_flag: the data ended. The
    // fields up to it fill exactly 14 bytes.
    auto at_end = sps_fields({.sps_id = 1, .chroma_format_idc = 3, .end_after_chroma = true}).cut();
    // The first 8 bits and the 96 of profile_tier_level make 13 bytes, and the codes of sps_id 1
    // and chroma_format_idc 3 take 3 and 5 bits, the fourteenth. Another sps_id could leave spare
    // bits in the last byte and spoil the case.
    ASSERT_EQ(at_end.size(), 14u);
    EXPECT_EQ(HevcSps::parse(at_end).error(), HevcSyntaxError(H264Error::Truncated));
    // One more byte supplies the missing flag, and the error turns from Truncated into the chroma
    // refusal. The reader thus has to read the flag before it refuses the format.
    at_end.push_back(0x80);
    EXPECT_EQ(HevcSps::parse(at_end).error(), refusal("only chroma_format_idc == 1 (4:2:0) is supported"));
    // Every prefix of a valid SPS ends in Truncated.
    const auto whole = sps_rbsp({});
    // Starts with the empty span; the longest prefix tried is two bytes shorter than the whole.
    for (std::size_t size = 0; size + 1 < whole.size(); ++size) {
        const auto sps_cut = HevcSps::parse(std::span(whole).first(size));
        ASSERT_FALSE(sps_cut.ok()) << size;
        EXPECT_EQ(sps_cut.error(), HevcSyntaxError(H264Error::Truncated)) << size;
    }
}

// Ids are tried on both sides of their limits, 63 for the PPS and 15 for the SPS it names, and 256
// shows that the check comes before any narrowing to 8 bits. For the QP, 26 - 26 = 0 is accepted,
// while 26 + 2147483647 leaves the range of a signed 32-bit value.
TEST(HevcPpsReader, RefusalsAndLimits) {
    const struct {
        const char* name;
        PpsSpec spec;
        std::optional<HevcSyntaxError> error;
    } cases[] = {
        {"plain", {}, std::nullopt},
        {"tiles", {.tiles = true}, refusal("tiles_enabled_flag == 1 is not supported")},
        {"deblocking control", {.deblocking_control = true},
         refusal("deblocking_filter_control_present_flag == 1 is not supported this round")},
        {"PPS scaling lists", {.scaling_list_data = true},
         refusal("pps_scaling_list_data_present_flag == 1 is not supported")},
        {"slice header extension", {.header_extension = true},
         refusal("slice_segment_header_extension_present_flag == 1 is not supported")},
        {"data ends before the tail", {.cut_before_tail = true}, H264Error::Truncated},
        {"pps id 63", {.pps_id = 63}, std::nullopt},
        {"pps id 64", {.pps_id = 64}, H264Error::FieldOverflow},
        {"pps id 256 (8 bits would read 0)", {.pps_id = 256}, H264Error::FieldOverflow},
        {"sps id 15", {.sps_id = 15}, std::nullopt},
        {"sps id 16", {.sps_id = 16}, H264Error::FieldOverflow},
        {"init_qp_minus26 -26", {.init_qp_minus26 = -26}, std::nullopt},
        {"26 + init_qp_minus26 overflows", {.init_qp_minus26 = 2147483647}, H264Error::FieldOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A cut unit has its stop bit where the tail should begin.
        const auto rbsp = c.spec.cut_before_tail ? pps_fields(c.spec).cut() : pps_rbsp(c.spec);
        const auto pps = HevcPps::parse(rbsp);
        ASSERT_EQ(pps.ok(), !c.error.has_value()) << (pps.ok() ? "" : pps.error().message());
        if (c.error) {
            EXPECT_EQ(pps.error(), *c.error);
        }
    }
    const auto pps = parsed_pps({.pps_id = 63, .sps_id = 15, .extra_slice_header_bits = 5,
                                 .init_qp_minus26 = -26, .cu_qp_delta = true});
    EXPECT_EQ(pps.pps_pic_parameter_set_id, 63);
    EXPECT_EQ(pps.pps_seq_parameter_set_id, 15);
    EXPECT_EQ(pps.num_extra_slice_header_bits, 5u);
    EXPECT_EQ(pps.init_qp, 0);
    EXPECT_EQ(pps.num_ref_idx_l0_default_active, 3u);
    EXPECT_EQ(pps.num_ref_idx_l1_default_active, 1u);
    EXPECT_TRUE(pps.cu_qp_delta_enabled_flag);
    EXPECT_EQ(pps.diff_cu_qp_delta_depth, 1u);
    EXPECT_EQ(pps.pps_cb_qp_offset, -2);
    EXPECT_EQ(pps.pps_cr_qp_offset, 3);
    EXPECT_TRUE(pps.sign_data_hiding_enabled_flag);
    EXPECT_TRUE(pps.weighted_pred_flag);
    EXPECT_TRUE(pps.pps_loop_filter_across_slices_enabled_flag);
}

struct SliceSpec {
    bool first_slice = true;
    std::uint32_t slice_type = 2;
    // Written in 8 bits, so it has to stay below 256.
    std::uint32_t poc_lsb = 5;
    bool rps_from_sps = false;
    std::vector<std::uint32_t> negative_minus1{};  // delta_poc_s0_minus1, each used
    std::vector<std::uint32_t> positive_minus1{};  // delta_poc_s1_minus1, each unused
    std::optional<std::uint32_t> num_negative{};   // overrides the count written
};

// A slice segment header for the default SPS (8-bit POC LSB) and `pps`.
std::vector<std::uint8_t> slice_rbsp(const SliceSpec& s, const PpsSpec& pps, HevcNalKind kind) {
    FieldWriter w;
    w.u(s.first_slice, 1);
    // no_output_of_prior_pics_flag is present for these two kinds and absent from a plain slice,
    // where an extra bit would shift the PPS id.
    if (kind == HevcNalKind::Idr || kind == HevcNalKind::Cra) w.u(1, 1);
    // The slice names PPS 7 although parse_slice hands over a PPS with id 0 by default. The reader
    // uses the set it is given and does not compare ids; finding the right one is up to the
    // caller.
    w.ue(7).u(0, pps.extra_slice_header_bits).ue(s.slice_type);
    if (pps.output_flag_present) w.u(1, 1);
    if (kind != HevcNalKind::Idr) {
        w.u(s.poc_lsb, 8).u(s.rps_from_sps, 1);
        if (!s.rps_from_sps) {
            // An overriding count can promise entries that are not there: with 8 and an empty
            // list, the reader takes the bits that follow as entries until the data runs out.
            w.ue(s.num_negative.value_or(static_cast<std::uint32_t>(s.negative_minus1.size())));
            w.ue(static_cast<std::uint32_t>(s.positive_minus1.size()));
            for (const auto d : s.negative_minus1) w.ue(d).u(1, 1);
            for (const auto d : s.positive_minus1) w.ue(d).u(0, 1);
        }
    }
    return w.u(0b1011, 4).rbsp();  // what follows, unread
}

Result<HevcSliceHeader, HevcSyntaxError> parse_slice(const SliceSpec& s, HevcNalKind kind,
                                                     const PpsSpec& pps_spec = {}) {
    const auto rbsp = slice_rbsp(s, pps_spec, kind);
    h264::BitReader reader(rbsp);
    // The PPS comes from the spec the slice was written with, so reader and writer agree on the
    // output flag and the reserved bits. With two different specs the fields would no longer line
    // up.
    auto header = HevcSliceHeader::parse(reader, parsed_sps(), parsed_pps(pps_spec), kind);
    // The reader stops right before what follows the reference picture set.
    if (header) {
        // The four marker bits read back intact only if the parse stopped exactly in front of
        // them, so each accepted slice checks the stop position too. After an error the position
        // is not looked at.
        EXPECT_EQ(reader.read_bits(4).value(), 0b1011u);
    }
    return header;
}

TEST(HevcSliceHeaderReader, IdrAndOtherPictures) {
    const auto idr = parse_slice({}, HevcNalKind::Idr, {.output_flag_present = true, .extra_slice_header_bits = 3});
    ASSERT_TRUE(idr.ok()) << idr.error().message();
    EXPECT_TRUE(idr->idr());
    EXPECT_EQ(idr->slice_pic_parameter_set_id, 7u);
    EXPECT_EQ(idr->slice_type, kHevcSliceI);

    // A CRA picture reads its order count and reference set (the decoder refuses it later).
    const auto cra = parse_slice({.slice_type = 1, .negative_minus1 = {0, 1}, .positive_minus1 = {2}}, HevcNalKind::Cra);
    ASSERT_TRUE(cra.ok()) << cra.error().message();
    ASSERT_FALSE(cra->idr());
    EXPECT_EQ(cra->slice_type, kHevcSliceP);
    EXPECT_EQ(cra->non_idr->slice_pic_order_cnt_lsb, 5u);
    const auto& rps = cra->non_idr->st_ref_pic_set;
    ASSERT_EQ(rps.negative.size(), 2u);
    EXPECT_EQ(rps.negative.entries()[0], (HevcRpsEntry{-1, true}));
    // The coded 0 and 1 are distances minus one and add up: -1, then -1 - 2 = -3. The positive
    // side starts from 0 again, so its coded 2 gives 3.
    EXPECT_EQ(rps.negative.entries()[1], (HevcRpsEntry{-3, true}));
    ASSERT_EQ(rps.positive.size(), 1u);
    EXPECT_EQ(rps.positive.entries()[0], (HevcRpsEntry{3, false}));
}

// The delta cases walk the edges of a signed 32-bit sum. Coded 0x7FFFFFFF is a distance of 2^31
// and is refused by itself, while 0x7FFFFFFE gives 2^31 - 1 and passes. One step more reaches
// -2^31, which still fits on the negative side, but 2^31 on the positive side does not, so the
// same list passes in one direction and overflows in the other.
TEST(HevcSliceHeaderReader, RefusalsAndLimits) {
    const std::vector<std::uint32_t> eight(8, 0);
    const std::vector<std::uint32_t> nine(9, 0);
    const struct {
        const char* name;
        SliceSpec spec;
        std::optional<HevcSyntaxError> error;
    } cases[] = {
        {"second slice segment", {.first_slice = false},
         refusal("multi-slice pictures are not supported (first_slice_segment_in_pic_flag must be 1)")},
        {"B slice", {.slice_type = 0}, refusal("B-slices are not supported this round")},
        {"slice_type 3", {.slice_type = 3}, H264Error::FieldOverflow},
        {"SPS-level set named", {.rps_from_sps = true},
         refusal("short_term_ref_pic_set_sps_flag == 1 references an SPS-level RPS list, but HevcSps::parse "
                 "always leaves the SPS's list empty")},
        {"8 negative pictures", {.negative_minus1 = eight}, std::nullopt},
        {"9 negative pictures", {.negative_minus1 = nine},
         refusal("short_term_ref_pic_set with more than 8 negative or positive pictures exceeds "
                 "StdVideoDecodeH265PictureInfo's RefPicSet array capacity")},
        {"9 positive pictures", {.positive_minus1 = nine},
         refusal("short_term_ref_pic_set with more than 8 negative or positive pictures exceeds "
                 "StdVideoDecodeH265PictureInfo's RefPicSet array capacity")},
        {"a delta of 2^31", {.negative_minus1 = {0x7FFFFFFF}}, H264Error::FieldOverflow},
        {"a delta of 2^31 - 1", {.negative_minus1 = {0x7FFFFFFE}}, std::nullopt},
        {"deltas summing below -2^31", {.negative_minus1 = {0x7FFFFFFE, 1}}, H264Error::FieldOverflow},
        {"deltas summing to -2^31", {.negative_minus1 = {0x7FFFFFFE, 0}}, std::nullopt},
        {"positive deltas summing past 2^31 - 1", {.positive_minus1 = {0x7FFFFFFE, 0}}, H264Error::FieldOverflow},
        {"more pictures than the data holds", {.num_negative = 8}, H264Error::Truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = parse_slice(c.spec, HevcNalKind::Slice);
        ASSERT_EQ(header.ok(), !c.error.has_value()) << (header.ok() ? "" : header.error().message());
        if (c.error) {
            EXPECT_EQ(header.error(), *c.error);
        }
    }
    // Pins the length of this long refusal, so a text cut short on its way through the error type
    // would show.
    EXPECT_EQ(std::string(refusal("short_term_ref_pic_set_sps_flag == 1 references an SPS-level RPS list, but "
                                  "HevcSps::parse always leaves the SPS's list empty")
                              .refusal())
                  .size(),
              124u);
}

std::vector<std::uint8_t> annex_b(std::initializer_list<std::vector<std::uint8_t>> units) {
    std::vector<std::uint8_t> out;
    for (const auto& unit : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// The shift leaves the forbidden bit and the top layer bit 0, and 0x01 means layer 0 with temporal
// id 0: type 33 gives 0x42 0x01.
std::vector<std::uint8_t> with_header(std::uint8_t type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> unit = {static_cast<std::uint8_t>(type << 1), 0x01};
    unit.insert(unit.end(), body.begin(), body.end());
    return unit;
}

// A later good set replaces an earlier one, but a refused set does not clear it. SPS 2 therefore
// wins over SPS 1 and survives the 4:2:2 SPS behind it, and PPS 4 survives the PPS with tiles.
TEST(HevcParameterSetsFromConfig, TheLastGoodSetOfEachKind) {
    const auto sps_a = sps_fields({.sps_id = 1}).unit();
    const auto sps_b = sps_fields({.sps_id = 2}).unit();
    const auto sps_bad = sps_fields({.chroma_format_idc = 2}).unit();
    const auto pps_a = pps_fields({.pps_id = 4}).unit();
    const auto pps_refused = pps_fields({.tiles = true}).unit();

    const auto both = hevc_parameter_sets_from_config(
        annex_b({with_header(32, {0x0C, 0x01}), with_header(33, sps_a), with_header(33, sps_b),
                 with_header(33, sps_bad), with_header(34, pps_a), with_header(34, pps_refused)}));
    ASSERT_TRUE(both.first && both.second);
    EXPECT_EQ(both.first->sps_seq_parameter_set_id, 2);
    EXPECT_EQ(both.second->pps_pic_parameter_set_id, 4);

    const auto malformed_second = hevc_parameter_sets_from_config(
        annex_b({with_header(33, sps_a), with_header(33, {0x01})}));
    ASSERT_TRUE(malformed_second.first);
    EXPECT_EQ(malformed_second.first->sps_seq_parameter_set_id, 1);
    // The two kinds are independent: a configuration without a PPS still yields its SPS.
    EXPECT_FALSE(malformed_second.second);

    EXPECT_FALSE(hevc_parameter_sets_from_config({}).first);
    // An hvcC record has no start code: nothing is read from it.
    const std::vector<std::uint8_t> hvcc(23, 0x01);
    const auto record = hevc_parameter_sets_from_config(hvcc);
    EXPECT_FALSE(record.first || record.second);
    // A unit of another layer is passed over.
    std::vector<std::uint8_t> layered = with_header(33, sps_a);
    // The low five bits of the layer id sit above the temporal id in the second byte, so 0x01
    // becomes 0x09, layer 1. The SPS inside is still a good one; the layer alone keeps it out.
    layered[1] |= 0x08;
    EXPECT_FALSE(hevc_parameter_sets_from_config(annex_b({layered})).first);
}

// A refusal carries its own text behind a fixed prefix, while an error from the shared bit reader
// keeps the H.264 reader's wording, even for HEVC data. Code that matches on these messages
// depends on both forms.
TEST(HevcSyntaxErrorText, BothForms) {
    EXPECT_EQ(refusal("tiles_enabled_flag == 1 is not supported").message(),
              "unsupported HEVC syntax: tiles_enabled_flag == 1 is not supported");
    EXPECT_EQ(HevcSyntaxError(H264Error::Truncated).message(), "truncated H.264 bitstream data");
    EXPECT_EQ(HevcSyntaxError(H264Error::ExpGolombOutOfRange).message(),
              "exponential-Golomb value out of range");
    EXPECT_FALSE(HevcSyntaxError(H264Error::FieldOverflow) == HevcSyntaxError(H264Error::Truncated));
}

}  // namespace
}  // namespace tavrinel::codec::hevc
