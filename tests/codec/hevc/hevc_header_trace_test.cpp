// The HEVC header readers against what ffmpeg's trace_headers read in the same x265 units: every
// field the readers keep, where the slice header reader stops, and each refusal on the stream
// that shows it.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec/h264/nal_unit.hpp"
#include "codec/h264/trace_fixture.hpp"
#include "codec/hevc/hevc_slice_header.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::codec::hevc {
namespace {

using h264::testing::read_trace_file;
using h264::testing::TracedUnit;

// Runs the HEVC header readers over whole x265 streams and compares what they return with the
// trace beside each stream. A stream is split into units, units and traced units are paired by
// index, and the expect_ helpers turn coded values into the form the readers keep. Parameter sets
// have to come before the slices that use them, since a slice header is parsed with the SPS and
// PPS read last. The streams listed here must parse whole; the refused ones have their own table,
// which checks the error first and then the trace for the syntax behind it.
const char* const kAccepted[] = {"intra_64x64", "ippp_64x64",  "cra_64x64",
                                 "refs4_64x64", "crop_50x38", "tools_64x64"};

// A failed split or header parse is recorded without stopping the test: a stream that cannot be
// split gives an empty list, and a unit with a refused header is left out. Callers that pair units
// with the trace therefore have to compare the sizes first.
std::vector<HevcNalUnit> fixture_units(const std::string& name) {
    const auto stream = tavrinel::testing::read_fixture("hevc/" + name + ".hevc");
    std::vector<HevcNalUnit> units;
    const auto views = h264::split_annex_b(stream);
    EXPECT_TRUE(views.ok()) << name;
    if (!views) return units;
    for (const auto view : *views) {
        auto unit = parse_hevc_nal_header(view);
        EXPECT_TRUE(unit.ok()) << name;
        if (unit) units.push_back(std::move(*unit));
    }
    return units;
}

// Units of kind Other are dropped before pairing. Units and trace entries are matched by index
// alone, so one extra unit would shift each comparison behind it.
bool traced_kind(HevcNalKind kind) {
    return kind != HevcNalKind::Other;
}

// The stream codes the temporal id plus one and the reader keeps the id itself: a traced 1 must
// give temporal_id 0.
void expect_header(const TracedUnit& trace, const HevcNalUnit& unit) {
    EXPECT_EQ(unit.nal_unit_type, trace["nal_unit_type"]);
    EXPECT_EQ(unit.nuh_layer_id, trace["nuh_layer_id"]);
    EXPECT_EQ(unit.temporal_id, trace["nuh_temporal_id_plus1"] - 1);
}

// The trace holds coded values, while HevcSps keeps some fields with their offset added, so the
// offset is added here too: a traced log2_max_pic_order_cnt_lsb_minus4 of 4 must give 8.
// operator[] records a failure for a name the trace lacks, so a missing element cannot pass as a
// 0.
void expect_sps(const TracedUnit& t, const HevcSps& sps) {
    EXPECT_EQ(sps.pic_width_in_luma_samples, t["pic_width_in_luma_samples"]);
    EXPECT_EQ(sps.pic_height_in_luma_samples, t["pic_height_in_luma_samples"]);
    EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb, t["log2_max_pic_order_cnt_lsb_minus4"] + 4);
    EXPECT_EQ(sps.sps_max_dec_pic_buffering, t["sps_max_dec_pic_buffering_minus1[0]"] + 1);
    EXPECT_EQ(sps.log2_min_luma_coding_block_size, t["log2_min_luma_coding_block_size_minus3"] + 3);
    EXPECT_EQ(sps.log2_diff_max_min_luma_coding_block_size, t["log2_diff_max_min_luma_coding_block_size"]);
    EXPECT_EQ(sps.log2_min_luma_transform_block_size, t["log2_min_luma_transform_block_size_minus2"] + 2);
    EXPECT_EQ(sps.log2_diff_max_min_luma_transform_block_size,
              t["log2_diff_max_min_luma_transform_block_size"]);
    EXPECT_EQ(sps.max_transform_hierarchy_depth_inter, t["max_transform_hierarchy_depth_inter"]);
    EXPECT_EQ(sps.max_transform_hierarchy_depth_intra, t["max_transform_hierarchy_depth_intra"]);
    EXPECT_EQ(sps.sps_video_parameter_set_id, t["sps_video_parameter_set_id"]);
    EXPECT_EQ(sps.sps_seq_parameter_set_id, t["sps_seq_parameter_set_id"]);
    EXPECT_EQ(sps.general_profile_idc, t["general_profile_idc"]);
    EXPECT_EQ(sps.general_level_idc, t["general_level_idc"]);
    EXPECT_EQ(sps.general_tier_flag, t["general_tier_flag"]);
    EXPECT_EQ(sps.general_progressive_source_flag, t["general_progressive_source_flag"]);
    EXPECT_EQ(sps.general_interlaced_source_flag, t["general_interlaced_source_flag"]);
    EXPECT_EQ(sps.general_non_packed_constraint_flag, t["general_non_packed_constraint_flag"]);
    EXPECT_EQ(sps.general_frame_only_constraint_flag, t["general_frame_only_constraint_flag"]);
    EXPECT_EQ(sps.amp_enabled_flag, t["amp_enabled_flag"]);
    EXPECT_EQ(sps.sample_adaptive_offset_enabled_flag, t["sample_adaptive_offset_enabled_flag"]);
    EXPECT_EQ(sps.sps_temporal_mvp_enabled_flag, t["sps_temporal_mvp_enabled_flag"]);
    EXPECT_EQ(sps.strong_intra_smoothing_enabled_flag, t["strong_intra_smoothing_enabled_flag"]);
}

void expect_pps(const TracedUnit& t, const HevcPps& pps) {
    EXPECT_EQ(pps.num_extra_slice_header_bits, t["num_extra_slice_header_bits"]);
    EXPECT_EQ(pps.num_ref_idx_l0_default_active, t["num_ref_idx_l0_default_active_minus1"] + 1);
    EXPECT_EQ(pps.num_ref_idx_l1_default_active, t["num_ref_idx_l1_default_active_minus1"] + 1);
    EXPECT_EQ(pps.init_qp, 26 + t["init_qp_minus26"]);
    // The depth is coded only when cu_qp_delta_enabled_flag is set. operator[] would record a
    // failure for a PPS without it, so get() supplies the 0 the reader must then leave.
    EXPECT_EQ(pps.diff_cu_qp_delta_depth, t.get("diff_cu_qp_delta_depth", 0));
    EXPECT_EQ(pps.pps_cb_qp_offset, t["pps_cb_qp_offset"]);
    EXPECT_EQ(pps.pps_cr_qp_offset, t["pps_cr_qp_offset"]);
    EXPECT_EQ(pps.pps_pic_parameter_set_id, t["pps_pic_parameter_set_id"]);
    EXPECT_EQ(pps.pps_seq_parameter_set_id, t["pps_seq_parameter_set_id"]);
    EXPECT_EQ(pps.output_flag_present_flag, t["output_flag_present_flag"]);
    EXPECT_EQ(pps.dependent_slice_segments_enabled_flag, t["dependent_slice_segments_enabled_flag"]);
    EXPECT_EQ(pps.sign_data_hiding_enabled_flag, t["sign_data_hiding_enabled_flag"]);
    EXPECT_EQ(pps.cabac_init_present_flag, t["cabac_init_present_flag"]);
    EXPECT_EQ(pps.constrained_intra_pred_flag, t["constrained_intra_pred_flag"]);
    EXPECT_EQ(pps.transform_skip_enabled_flag, t["transform_skip_enabled_flag"]);
    EXPECT_EQ(pps.cu_qp_delta_enabled_flag, t["cu_qp_delta_enabled_flag"]);
    EXPECT_EQ(pps.pps_slice_chroma_qp_offsets_present_flag, t["pps_slice_chroma_qp_offsets_present_flag"]);
    EXPECT_EQ(pps.weighted_pred_flag, t["weighted_pred_flag"]);
    EXPECT_EQ(pps.weighted_bipred_flag, t["weighted_bipred_flag"]);
    EXPECT_EQ(pps.transquant_bypass_enabled_flag, t["transquant_bypass_enabled_flag"]);
    EXPECT_EQ(pps.pps_loop_filter_across_slices_enabled_flag,
              t["pps_loop_filter_across_slices_enabled_flag"]);
}

// Each coded value is the distance from the previous entry minus one, so the expected delta is a
// running sum: with direction -1, coded values 0 and 1 give -1 and then -3. The side picks the
// element names and must agree with the direction, s0 with -1 and s1 with 1.
void expect_rps_side(const TracedUnit& t, const HevcRpsList& list, const char* count,
                     const std::string& side, int direction) {
    ASSERT_EQ(static_cast<std::int64_t>(list.size()), t[count]);
    std::int64_t delta = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        delta += direction * (t["delta_poc_" + side + "_minus1" + index] + 1);
        EXPECT_EQ(list.entries()[i].delta_poc, delta);
        EXPECT_EQ(list.entries()[i].used_by_curr_pic, t["used_by_curr_pic_" + side + "_flag" + index]);
    }
}

// The bit position (header included) of the first element the reader leaves for the decoder.
std::optional<std::uint64_t> first_unread(const TracedUnit& t) {
    // These names must match what HevcSliceHeader::parse consumes. When the reader learns to read
    // another element, its name has to be added here, or the expected stop position comes out too
    // early.
    static const std::set<std::string> read = {
        "forbidden_zero_bit",        "nal_unit_type",      "nuh_layer_id",
        "nuh_temporal_id_plus1",     "first_slice_segment_in_pic_flag",
        "no_output_of_prior_pics_flag", "slice_pic_parameter_set_id", "slice_type",
        "pic_output_flag",           "slice_pic_order_cnt_lsb", "short_term_ref_pic_set_sps_flag",
        "num_negative_pics",         "num_positive_pics"};
    for (const auto& element : t.elements) {
        // Traced names of set entries carry an index, as in delta_poc_s0_minus1[0], so an exact
        // lookup would miss them; the prefixes cover both sides and any number of entries.
        const bool rps_entry = element.name.starts_with("delta_poc_s") || element.name.starts_with("used_by_curr_pic_s");
        if (!read.contains(element.name) && !rps_entry && !element.name.starts_with("slice_reserved_flag")) {
            return element.position;
        }
    }
    return std::nullopt;
}

void expect_slice(const TracedUnit& t, const HevcSliceHeader& slice, const h264::BitReader& reader) {
    EXPECT_EQ(slice.slice_pic_parameter_set_id, t["slice_pic_parameter_set_id"]);
    EXPECT_EQ(slice.slice_type, t["slice_type"]);
    // An IDR slice header carries no slice_pic_order_cnt_lsb, so its absence from the trace tells
    // an IDR picture without relying on the unit kind the reader was given.
    EXPECT_EQ(slice.idr(), !t.has("slice_pic_order_cnt_lsb"));
    if (slice.non_idr) {
        EXPECT_EQ(slice.non_idr->slice_pic_order_cnt_lsb, t["slice_pic_order_cnt_lsb"]);
        const auto& rps = slice.non_idr->st_ref_pic_set;
        expect_rps_side(t, rps.negative, "num_negative_pics", "s0", -1);
        expect_rps_side(t, rps.positive, "num_positive_pics", "s1", 1);
    }
    const auto unread = first_unread(t);
    ASSERT_TRUE(unread.has_value());
    // The reader counts from behind the two-byte unit header and the trace from the unit's first
    // bit, hence the 16: reader position 24 is trace position 40. Equality shows that the reader
    // consumed neither too few bits nor too many.
    EXPECT_EQ(reader.position() + 16, *unread);
}

// A fatal assertion in this body ends the test, so the fixtures after the failing one are not run.
// A fatal assertion inside an expect_ helper leaves just that helper.
TEST(HevcHeaderTrace, EveryKeptFieldEqualsTheTrace) {
    for (const char* name : kAccepted) {
        SCOPED_TRACE(name);
        const auto trace = read_trace_file(std::string("hevc/") + name + ".trace");
        std::vector<HevcNalUnit> units;
        for (auto& unit : fixture_units(name)) {
            if (traced_kind(unit.kind)) units.push_back(std::move(unit));
        }
        ASSERT_EQ(units.size(), trace.size());
        std::optional<HevcSps> sps;
        std::optional<HevcPps> pps;
        std::size_t slices = 0;
        for (std::size_t i = 0; i < units.size(); ++i) {
            SCOPED_TRACE(trace[i].title + " " + std::to_string(i));
            expect_header(trace[i], units[i]);
            switch (units[i].kind) {
                case HevcNalKind::Sps: {
                    ASSERT_EQ(trace[i].title, "Sequence Parameter Set");
                    const auto parsed = HevcSps::parse(units[i].rbsp);
                    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
                    expect_sps(trace[i], *parsed);
                    // Kept for the slices that follow. The last set read is used whatever its id,
                    // so a fixture's slices must refer to the most recent sets.
                    sps = *parsed;
                    break;
                }
                case HevcNalKind::Pps: {
                    ASSERT_EQ(trace[i].title, "Picture Parameter Set");
                    const auto parsed = HevcPps::parse(units[i].rbsp);
                    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
                    expect_pps(trace[i], *parsed);
                    pps = *parsed;
                    break;
                }
                case HevcNalKind::Idr:
                case HevcNalKind::Cra:
                case HevcNalKind::Slice: {
                    ASSERT_EQ(trace[i].title, "Slice Segment Header");
                    ASSERT_TRUE(sps && pps);
                    h264::BitReader reader(units[i].rbsp);
                    const auto parsed = HevcSliceHeader::parse(reader, *sps, *pps, units[i].kind);
                    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
                    expect_slice(trace[i], *parsed, reader);
                    ++slices;
                    break;
                }
                // No VPS reader is called here: the unit header checked above and the title are
                // what is compared.
                case HevcNalKind::Vps: ASSERT_EQ(trace[i].title, "Video Parameter Set"); break;
                case HevcNalKind::Other: break;
            }
        }
        // Without this, a stream holding parameter sets alone would pass with no slice header
        // compared.
        EXPECT_GT(slices, 0u);
    }
}

// The test above compares whatever units it finds, so it would still pass if no fixture held a CRA
// picture, for example. This one fails when a change to kAccepted loses a picture kind.
TEST(HevcHeaderTrace, TheFixturesCoverEachPictureKind) {
    std::set<HevcNalKind> kinds;
    for (const char* name : kAccepted) {
        for (const auto& unit : fixture_units(name)) kinds.insert(unit.kind);
    }
    EXPECT_TRUE(kinds.contains(HevcNalKind::Idr));
    EXPECT_TRUE(kinds.contains(HevcNalKind::Cra));
    EXPECT_TRUE(kinds.contains(HevcNalKind::Slice));
}

// The first failure of the readers over a stream, read as the decoder reads it: parameter sets
// as they come, each slice with the last ones read. A stream whose parameter sets are refused for
// another reason borrows those of `borrowed`.
std::optional<HevcSyntaxError> first_failure(const std::string& name, const char* borrowed) {
    std::optional<HevcSps> sps;
    std::optional<HevcPps> pps;
    if (borrowed != nullptr) {
        // The function reads units behind start codes, so a whole stream file can serve as the
        // configuration. A kind with no good set stays empty, and the loop below then gives up at
        // the first slice.
        std::tie(sps, pps) = hevc_parameter_sets_from_config(
            tavrinel::testing::read_fixture(std::string("hevc/") + borrowed + ".hevc"));
    }
    for (const auto& unit : fixture_units(name)) {
        // With borrowed sets the stream's own are passed over unparsed, since their refusal would
        // hide the slice refusal looked for.
        if (unit.kind == HevcNalKind::Sps && borrowed == nullptr) {
            auto parsed = HevcSps::parse(unit.rbsp);
            if (!parsed) return parsed.error();
            sps = *parsed;
        } else if (unit.kind == HevcNalKind::Pps && borrowed == nullptr) {
            auto parsed = HevcPps::parse(unit.rbsp);
            if (!parsed) return parsed.error();
            pps = *parsed;
        } else if (unit.kind == HevcNalKind::Idr || unit.kind == HevcNalKind::Cra ||
                   unit.kind == HevcNalKind::Slice) {
            // An empty result fails the caller's has_value check, so a slice without its sets is
            // not mistaken for a refusal.
            if (!sps || !pps) return std::nullopt;
            h264::BitReader reader(unit.rbsp);
            auto parsed = HevcSliceHeader::parse(reader, *sps, *pps, unit.kind);
            // A slice that parses does not end the search, since a later one may still be refused.
            if (!parsed) return parsed.error();
        }
    }
    return std::nullopt;
}

TEST(HevcHeaderTrace, EachRefusedStreamGivesItsText) {
    const struct {
        const char* fixture;
        const char* refusal;
        const char* borrowed = nullptr;
    } cases[] = {
        {"wpp_64x64", "entropy_coding_sync_enabled_flag (WPP) == 1 is not supported"},
        {"temporal_layers_64x64", "sps_max_sub_layers_minus1 != 0 (temporal scalability) is not supported"},
        {"yuv444_64x64", "only chroma_format_idc == 1 (4:2:0) is supported"},
        {"main10_64x64", "only 8-bit samples are supported"},
        {"scaling_list_64x64", "scaling_list_enabled_flag == 1 is not supported"},
        {"deblocking_control_64x64", "deblocking_filter_control_present_flag == 1 is not supported this round"},
        {"two_slices_64x64", "multi-slice pictures are not supported (first_slice_segment_in_pic_flag must be 1)",
         "intra_64x64"},
        {"b_frames_64x64", "B-slices are not supported this round"},
        {"refs9_64x64",
         "short_term_ref_pic_set with more than 8 negative or positive pictures exceeds "
         "StdVideoDecodeH265PictureInfo's RefPicSet array capacity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto failure = first_failure(c.fixture, c.borrowed);
        ASSERT_TRUE(failure.has_value());
        // The error value and its message are compared separately, which pins both the stored text
        // and the prefix that message() adds.
        EXPECT_EQ(*failure, HevcSyntaxError::unsupported(c.refusal));
        EXPECT_EQ(failure->message(), std::string("unsupported HEVC syntax: ") + c.refusal);
    }
    // The trace beside each stream shows the syntax refused.
    const struct {
        const char* fixture;
        const char* element;
        // The value as coded: chroma_format_idc 3 is 4:4:4, bit_depth_luma_minus8 2 means 10 bits,
        // slice_type 0 is a B slice, and 9 negative pictures are one more than the limit of 8.
        std::int64_t value;
    } shown[] = {
        {"wpp_64x64", "entropy_coding_sync_enabled_flag", 1},
        {"temporal_layers_64x64", "sps_max_sub_layers_minus1", 1},
        {"yuv444_64x64", "chroma_format_idc", 3},
        {"main10_64x64", "bit_depth_luma_minus8", 2},
        {"scaling_list_64x64", "scaling_list_enabled_flag", 1},
        {"deblocking_control_64x64", "deblocking_filter_control_present_flag", 1},
        {"two_slices_64x64", "first_slice_segment_in_pic_flag", 0},
        {"b_frames_64x64", "slice_type", 0},
        {"refs9_64x64", "num_negative_pics", 9},
    };
    for (const auto& s : shown) {
        SCOPED_TRACE(s.fixture);
        bool found = false;
        for (const auto& unit : read_trace_file(std::string("hevc/") + s.fixture + ".trace")) {
            // has() comes first because operator[] records a failure for a unit without the
            // element, and most elements appear in one kind of unit.
            found = found || (unit.has(s.element) && unit[s.element] == s.value);
        }
        EXPECT_TRUE(found) << s.element;
    }
}

}  // namespace
}  // namespace tavrinel::codec::hevc
