// The header readers against what ffmpeg's trace_headers read in the same x264 units.

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>

#include "codec/h264/h264_pps.hpp"
#include "codec/h264/h264_slice_header.hpp"
#include "codec/h264/h264_sps.hpp"
#include "codec/h264/trace_fixture.hpp"
#include "codec/h264/vulkan_h264_slice_header.hpp"

namespace tavrinel::codec::h264 {
namespace {

using testing::fixture_units;
using testing::of_kind;
using testing::read_trace;
using testing::traced;
using testing::TracedUnit;

// Fixtures whose parameter sets both readers accept.
const char* const kAccepted[] = {"main_64x48",        "noisy_qp1_48x32",
                                 "qp51_chroma_offset_48x32", "qp10_chroma_offset_48x32",
                                 "crop_50x38",        "crop_all_sides_48x42",
                                 "cabac_32x32",       "two_slices_32x32",
                                 "intra_4x4_32x32",   "weighted_p_64x48"};

// Turns macroblock counts and crop offsets from the trace into a visible size in samples. One
// offset step is worth two luma samples because these streams are 4:2:0 and progressive, which
// makes the factor the same for width and height. A width of 50 needs four macroblocks: 16 * (3 +
// 1) - 2 * 7 = 50 when the two offsets add up to 7.
std::uint32_t display(const TracedUnit& sps, const char* mbs, const char* first,
                      const char* second) {
    // The offsets are read with a default of 0 because an SPS without frame cropping carries no
    // crop elements at all.
    return static_cast<std::uint32_t>(16 * (sps[mbs] + 1) -
                                      2 * (sps.get(first, 0) + sps.get(second, 0)));
}

// The bits of the last ue(v) or se(v) element of a slice header: where the slice data begins.
std::uint64_t slice_data_start(const TracedUnit& slice) {
    // CABAC's alignment bits belong to the slice data.
    auto last = slice.elements.back();
    // Walks backwards to the last element that is not alignment. There can be several alignment
    // bits in a row, so dropping just the final entry would not be enough. The element list must
    // not be empty, since back() was already called on it.
    for (auto it = slice.elements.rbegin(); it != slice.elements.rend(); ++it) {
        if (it->name != "cabac_alignment_one_bit") {
            last = *it;
            break;
        }
    }
    // The trace gives decoded values, so the coded length has to be worked out again, and that
    // depends on whether the element was se(v) or ue(v). A header can end with the QP delta, with
    // disable_deblocking_filter_idc (unsigned) or with one of the two deblocking offsets (signed).
    const bool signed_element = last.name == "slice_qp_delta" || last.name.find("offset_div2") != std::string::npos;
    // Reverses the se(v) mapping: positive v comes from code 2v - 1, and zero or negative v from
    // -2v. So 2 gives 3, and -3 gives 6.
    const std::uint64_t code = signed_element ? (last.value > 0 ? 2 * last.value - 1 : -2 * last.value)
                                              : static_cast<std::uint64_t>(last.value);
    // An Exp-Golomb code writes code + 1 in binary after one fewer zeros than it has digits, so it
    // takes 2 * width - 1 bits. For code 6, 7 is three digits wide and the element takes 5 bits;
    // code 0 takes a single bit.
    const auto width = static_cast<std::uint64_t>(std::bit_width(code + 1));
    // An element at trace position 30 that is 5 bits long ends at 35, which is bit 27 for a reader
    // that starts after the header byte.
    return last.position + 2 * width - 1 - 8;  // the trace counts the header byte
}

// Compares a parsed SPS with its traced counterpart, undoing the minus-one and minus-four forms
// that the bitstream uses. It suits only progressive streams with picture order count type 0, as
// it expects frame_mbs_only_flag to be set and reads the log2_max_pic_order_cnt_lsb element.
void expect_sps(const TracedUnit& trace, const H264Sps& sps, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(sps.seq_parameter_set_id, trace["seq_parameter_set_id"]);
    EXPECT_EQ(sps.profile_idc, trace["profile_idc"]);
    EXPECT_EQ(sps.level_idc, trace["level_idc"]);
    std::uint8_t flags = 0;
    for (int i = 0; i < 6; ++i) {
        // Packs the six flags with set 0 in bit 5 and set 5 in bit 0, the order in which they are
        // sent. A stream with only constraint_set1_flag gives 1 << 4 = 16.
        flags |= static_cast<std::uint8_t>(trace["constraint_set" + std::to_string(i) + "_flag"] << (5 - i));
    }
    EXPECT_EQ(sps.constraint_flags, flags);
    // Only the high profiles send chroma_format_idc; for the others the standard infers 1, which
    // is 4:2:0.
    EXPECT_EQ(sps.chroma_format_idc, trace.get("chroma_format_idc", 1));
    EXPECT_EQ(sps.log2_max_frame_num, trace["log2_max_frame_num_minus4"] + 4);
    EXPECT_EQ(sps.pic_order_cnt_type, trace["pic_order_cnt_type"]);
    EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb, trace["log2_max_pic_order_cnt_lsb_minus4"] + 4);
    EXPECT_EQ(sps.pic_width_in_mbs, trace["pic_width_in_mbs_minus1"] + 1);
    // A map unit is one macroblock high only when frame_mbs_only_flag is 1, which is what lets
    // this compare without doubling.
    EXPECT_EQ(sps.frame_height_in_mbs, trace["pic_height_in_map_units_minus1"] + 1);
    EXPECT_TRUE(sps.frame_mbs_only_flag);
    EXPECT_EQ(sps.display_width,
              display(trace, "pic_width_in_mbs_minus1", "frame_crop_left_offset", "frame_crop_right_offset"));
    EXPECT_EQ(sps.display_height, display(trace, "pic_height_in_map_units_minus1",
                                          "frame_crop_top_offset", "frame_crop_bottom_offset"));
    // The parser stores the crop origin in luma samples, not in the coded offset units, so an
    // offset of 3 is expected as 6.
    EXPECT_EQ(sps.crop_left, 2 * trace.get("frame_crop_left_offset", 0));
    EXPECT_EQ(sps.crop_top, 2 * trace.get("frame_crop_top_offset", 0));
}

// Compares a parsed PPS with its traced counterpart. The elements from transform_8x8_mode_flag
// onwards are an optional tail of the PPS, so they are looked up with the value the standard
// infers when the tail is absent.
void expect_pps(const TracedUnit& trace, const H264Pps& pps, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(pps.pic_parameter_set_id, trace["pic_parameter_set_id"]);
    EXPECT_EQ(pps.seq_parameter_set_id, trace["seq_parameter_set_id"]);
    EXPECT_EQ(pps.entropy_coding_mode_flag, trace["entropy_coding_mode_flag"] == 1);
    EXPECT_EQ(pps.bottom_field_pic_order_in_frame_present_flag,
              trace["bottom_field_pic_order_in_frame_present_flag"] == 1);
    EXPECT_EQ(pps.num_ref_idx_l0_default_active, trace["num_ref_idx_l0_default_active_minus1"] + 1);
    EXPECT_EQ(pps.num_ref_idx_l1_default_active, trace["num_ref_idx_l1_default_active_minus1"] + 1);
    EXPECT_EQ(pps.pic_init_qp, trace["pic_init_qp_minus26"] + 26);
    EXPECT_EQ(pps.chroma_qp_index_offset, trace["chroma_qp_index_offset"]);
    EXPECT_EQ(pps.deblocking_filter_control_present_flag,
              trace["deblocking_filter_control_present_flag"] == 1);
    EXPECT_EQ(pps.constrained_intra_pred_flag, trace["constrained_intra_pred_flag"] == 1);
    EXPECT_EQ(pps.redundant_pic_cnt_present_flag, trace["redundant_pic_cnt_present_flag"] == 1);
    EXPECT_EQ(pps.transform_8x8_mode_flag, trace.get("transform_8x8_mode_flag", 0) == 1);
    // Without its own element the second chroma offset takes the value of the first one, not zero.
    // A fixture with a nonzero chroma offset and no tail would fail if the parser left it at 0.
    EXPECT_EQ(pps.second_chroma_qp_index_offset,
              trace.get("second_chroma_qp_index_offset", trace["chroma_qp_index_offset"]));
}

// A template so that both slice header types, which share these field names, go through the same
// checks. The reader must be the one the header was just parsed from, because its position is part
// of what is compared.
template <class Header>
void expect_slice(const TracedUnit& trace, const Header& header, const BitReader& reader,
                  const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(header.pic_parameter_set_id, trace["pic_parameter_set_id"]);
    EXPECT_EQ(header.frame_num, trace["frame_num"]);
    EXPECT_EQ(header.pic_order_cnt_lsb, trace["pic_order_cnt_lsb"]);
    EXPECT_EQ(header.slice_qp_delta, trace["slice_qp_delta"]);
    // Slice types 5 to 9 mean the same as 0 to 4 with the added promise that the whole picture
    // uses that type, so 7 and 2 both count as I.
    EXPECT_EQ(header.slice_type, trace["slice_type"] % 5);
    // The element exists only in IDR slices, so presence is checked before the value; a non-IDR
    // header must leave the optional empty.
    EXPECT_EQ(header.idr_pic_id.has_value(), trace.has("idr_pic_id"));
    if (header.idr_pic_id) {
        EXPECT_EQ(*header.idr_pic_id, trace["idr_pic_id"]);
    }
    // The strictest check here: an element that was skipped, misread in length or read twice
    // shifts the end position, even if its value is not kept in the header.
    EXPECT_EQ(reader.position(), slice_data_start(trace)) << "slice data start";
}

TEST(H264HeadersAgainstTrace, SoftwareReadersReadWhatFfmpegReads) {
    for (const char* name : kAccepted) {
        const auto units = fixture_units(name);
        const auto trace = read_trace(name);
        const auto sps_units = of_kind(units, {NalKind::Sps});
        const auto pps_units = of_kind(units, {NalKind::Pps});
        const auto slice_units = of_kind(units, {NalKind::IdrSlice, NalKind::NonIdrSlice});
        const auto sps_trace = traced(trace, "Sequence Parameter Set");
        const auto pps_trace = traced(trace, "Picture Parameter Set");
        const auto slice_trace = traced(trace, "Slice Header");
        // Units and trace entries are paired by index below, so the counts have to agree first.
        // These are fatal assertions, and a failure ends the test for the remaining fixtures too.
        ASSERT_EQ(sps_units.size(), sps_trace.size()) << name;
        ASSERT_EQ(pps_units.size(), pps_trace.size()) << name;
        ASSERT_EQ(slice_units.size(), slice_trace.size()) << name;
        std::optional<H264Sps> sps;
        for (std::size_t i = 0; i < sps_units.size(); ++i) {
            const auto parsed = H264Sps::parse(sps_units[i].payload);
            ASSERT_TRUE(parsed.ok()) << name << ": " << message(parsed.error());
            expect_sps(sps_trace[i], *parsed, name);
            sps = *parsed;
        }
        std::optional<H264Pps> pps;
        for (std::size_t i = 0; i < pps_units.size(); ++i) {
            const auto parsed = H264Pps::parse(pps_units[i].payload);
            ASSERT_TRUE(parsed.ok()) << name << ": " << message(parsed.error());
            expect_pps(pps_trace[i], *parsed, name);
            pps = *parsed;
        }
        for (std::size_t i = 0; i < slice_units.size(); ++i) {
            BitReader reader(slice_units[i].payload);
            // Slices are parsed after all parameter sets, against the last SPS and PPS of the
            // stream. The unit kind and nal_ref_idc are passed in because they decide which
            // elements the header contains, such as idr_pic_id and the reference marking.
            const auto header = H264SliceHeader::parse(reader, *sps, *pps, slice_units[i].kind,
                                                       slice_units[i].nal_ref_idc);
            // Type 2 is I, the one type this reader takes. P and B slices in the same fixtures
            // must fail with exactly this error, and the loop moves on because there is no header
            // to compare.
            if (slice_trace[i]["slice_type"] % 5 != 2) {
                ASSERT_FALSE(header.ok());
                EXPECT_EQ(header.error(), H264Error::UnsupportedSliceType);
                continue;
            }
            ASSERT_TRUE(header.ok()) << name << ": " << message(header.error());
            EXPECT_EQ(header->first_mb_in_slice, slice_trace[i]["first_mb_in_slice"]);
            expect_slice(slice_trace[i], *header, reader, name);
        }
    }
}

// The reader that accepts P slices, on the same units: I and P slice headers (weighted
// prediction tables included) end where ffmpeg's do; B slices and second slices are refused.
TEST(H264HeadersAgainstTrace, VulkanReadersReadWhatFfmpegReads) {
    for (const char* name : kAccepted) {
        const auto units = fixture_units(name);
        const auto trace = read_trace(name);
        const auto slice_units = of_kind(units, {NalKind::IdrSlice, NalKind::NonIdrSlice});
        const auto slice_trace = traced(trace, "Slice Header");
        const auto sps_trace = traced(trace, "Sequence Parameter Set");
        const auto pps_trace = traced(trace, "Picture Parameter Set");
        std::optional<VulkanH264Sps> sps;
        std::optional<VulkanH264Pps> pps;
        std::size_t sps_index = 0;
        std::size_t pps_index = 0;
        std::size_t slice_index = 0;
        // Walks the units in stream order, so each slice is parsed with the parameter sets that
        // most recently came before it. The three indices advance with the units to keep the trace
        // entries in step.
        for (const NalUnit& unit : units) {
            if (unit.kind == NalKind::Sps) {
                const auto parsed = VulkanH264Sps::parse(unit.payload);
                ASSERT_TRUE(parsed.ok()) << name << ": " << parsed.error().message();
                const TracedUnit& t = sps_trace[sps_index++];
                EXPECT_EQ(parsed->max_frame_num, 1u << (t["log2_max_frame_num_minus4"] + 4));
                EXPECT_EQ(parsed->max_num_ref_frames, t["max_num_ref_frames"]);
                EXPECT_EQ(parsed->pic_height_in_map_units, t["pic_height_in_map_units_minus1"] + 1);
                EXPECT_EQ(parsed->display_width, display(t, "pic_width_in_mbs_minus1",
                                                         "frame_crop_left_offset", "frame_crop_right_offset"));
                sps = *parsed;
            } else if (unit.kind == NalKind::Pps) {
                const auto parsed = VulkanH264Pps::parse(unit.payload);
                ASSERT_TRUE(parsed.ok()) << name << ": " << parsed.error().message();
                const TracedUnit& t = pps_trace[pps_index++];
                EXPECT_EQ(parsed->weighted_pred_flag, t["weighted_pred_flag"] == 1);
                EXPECT_EQ(parsed->weighted_bipred_idc, t["weighted_bipred_idc"]);
                EXPECT_EQ(parsed->pic_init_qp, t["pic_init_qp_minus26"] + 26);
                EXPECT_EQ(parsed->constrained_intra_pred_flag, t["constrained_intra_pred_flag"] == 1);
                EXPECT_EQ(parsed->second_chroma_qp_index_offset,
                          t.get("second_chroma_qp_index_offset", t["chroma_qp_index_offset"]));
                pps = *parsed;
            } else if (unit.kind == NalKind::IdrSlice || unit.kind == NalKind::NonIdrSlice) {
                const TracedUnit& t = slice_trace[slice_index++];
                BitReader reader(unit.payload);
                const auto header = VulkanH264SliceHeader::parse(reader, *sps, *pps, unit.kind,
                                                                 unit.nal_ref_idc);
                const auto type = t["slice_type"] % 5;
                if (t["first_mb_in_slice"] != 0 || (type != 0 && type != 2)) {
                    ASSERT_FALSE(header.ok()) << name;
                    // Failing is not enough: the error must be classed as a refusal of unsupported
                    // syntax.
                    EXPECT_TRUE(header.error().is_refusal());
                    continue;
                }
                ASSERT_TRUE(header.ok()) << name << ": " << header.error().message();
                expect_slice(t, *header, reader, name);
                EXPECT_EQ(header->num_ref_idx_l0_active,
                          type == 2 ? 0 : t.get("num_ref_idx_l0_active_minus1",
                                                pps_trace[pps_index - 1]["num_ref_idx_l0_default_active_minus1"]) + 1);
            }
        }
        // The index also counts refused slices, so this shows that every traced slice was met
        // during the walk.
        EXPECT_EQ(slice_index, slice_trace.size()) << name;
    }
}

// One refused fixture with the outcome expected from each reader. The software error is compared
// only for bit depth and scaling matrix cases; for the other values the software SPS parse is
// expected to succeed.
struct RefusedCase {
    const char* name;
    H264Error software;
    const char* vulkan;  // the refusal text of the reader that serves the Vulkan decoder
};

// The first parameter set of each refused fixture, through both readers.
TEST(H264HeadersAgainstTrace, RefusedParameterSets) {
    const RefusedCase cases[] = {
        {"high10_32x32", H264Error::UnsupportedBitDepth, "only 8-bit samples are supported"},
        {"interlaced_32x32", H264Error::UnsupportedFieldCoding,
         "only frame_mbs_only_flag == 1 (progressive) is supported"},
        {"poc_type2_32x32", H264Error::UnsupportedPocType, "only pic_order_cnt_type == 0 is supported"},
        {"yuv444_32x32", H264Error::UnsupportedChromaFormat,
         "only chroma_format_idc == 1 (4:2:0) is supported"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto units = fixture_units(c.name);
        // Kept as a copy, so it does not depend on the lifetime of the list of_kind returns. The
        // fixture must contain at least one SPS, since front() needs a non-empty list.
        const NalUnit sps_unit = of_kind(units, {NalKind::Sps}).front();
        const auto vulkan = VulkanH264Sps::parse(sps_unit.payload);
        ASSERT_FALSE(vulkan.ok());
        // message() puts a fixed prefix before the refusal text, so the table holds only the part
        // that differs.
        EXPECT_EQ(vulkan.error().message(), std::string("unsupported H.264 syntax: ") + c.vulkan);
        // The software SPS reader keeps field coding, other picture order count types and other
        // chroma formats for the slice reader and the decoder to refuse.
        const auto sps = H264Sps::parse(sps_unit.payload);
        if (c.software == H264Error::UnsupportedScalingMatrix || c.software == H264Error::UnsupportedBitDepth) {
            ASSERT_FALSE(sps.ok());
            EXPECT_EQ(sps.error(), c.software);
        } else {
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a successful parse.
            ASSERT_TRUE(sps.ok()) << message(sps.error());
        }
    }
}

// x264's scaling matrices travel in the PPS.
TEST(H264HeadersAgainstTrace, RefusedPictureScalingMatrix) {
    const auto units = fixture_units("scaling_matrix_32x32");
    // Both PPS readers work from the payload alone, so no SPS has to be parsed first.
    const NalUnit pps_unit = of_kind(units, {NalKind::Pps}).front();
    const auto pps = H264Pps::parse(pps_unit.payload);
    ASSERT_FALSE(pps.ok());
    EXPECT_EQ(pps.error(), H264Error::UnsupportedScalingMatrix);
    const auto vulkan = VulkanH264Pps::parse(pps_unit.payload);
    ASSERT_FALSE(vulkan.ok());
    // refusal() gives the bare text, without the prefix that message() adds.
    EXPECT_EQ(vulkan.error().refusal(), "scaling matrices are not supported");
}

}  // namespace
}  // namespace tavrinel::codec::h264
