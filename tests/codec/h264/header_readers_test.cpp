// The parameter set and slice header readers on units written field by field: the limits, the
// refusals, and the elements a parameter set adds to the slice header.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "codec/field_writer.hpp"
#include "codec/h264/h264_pps.hpp"
#include "codec/h264/h264_slice_header.hpp"
#include "codec/h264/h264_sps.hpp"
#include "codec/h264/vulkan_h264_slice_header.hpp"

namespace tavrinel::codec::h264 {
namespace {

using codec::testing::FieldWriter;

FieldWriter& se(FieldWriter& w, std::int32_t value) {
    return w.ue(value > 0 ? static_cast<std::uint32_t>(2 * value - 1)
                          : static_cast<std::uint32_t>(-2 * std::int64_t{value}));
}

struct SpsSpec {
    std::uint8_t profile_idc = 77;
    std::uint32_t chroma_format_idc = 1;
    std::uint32_t bit_depth_minus8 = 0;
    bool scaling_matrix = false;
    std::uint32_t log2_max_frame_num_minus4 = 0;
    std::uint32_t pic_order_cnt_type = 0;
    std::uint32_t lsb_minus4 = 0;
    std::uint32_t max_num_ref_frames = 1;
    std::uint32_t width_minus1 = 3;
    std::uint32_t height_minus1 = 2;
    bool frame_mbs_only = true;
    std::array<std::uint32_t, 4> crop{};  // left, right, top, bottom; all 0: no cropping
};

FieldWriter sps_fields(const SpsSpec& s) {
    FieldWriter w;
    w.u(s.profile_idc, 8).u(0, 8).u(30, 8).ue(0);
    if (s.profile_idc == 100) {
        w.ue(s.chroma_format_idc);
        if (s.chroma_format_idc == 3) w.u(0, 1);
        w.ue(s.bit_depth_minus8).ue(s.bit_depth_minus8).u(0, 1).u(s.scaling_matrix, 1);
        if (s.scaling_matrix) {
            w.u(1, 1);                      // list 0 present:
            se(w, 0);                       // nextScale 8, then
            se(w, -8);                      // nextScale 0 ends it
            for (int i = 1; i < (s.chroma_format_idc == 3 ? 12 : 8); ++i) w.u(0, 1);
        }
    }
    w.ue(s.log2_max_frame_num_minus4).ue(s.pic_order_cnt_type);
    if (s.pic_order_cnt_type == 0) w.ue(s.lsb_minus4);
    if (s.pic_order_cnt_type == 1) {
        w.u(0, 1);
        se(w, 1);
        se(w, -1);
        w.ue(2);
        se(w, 3);
        se(w, 4);
    }
    w.ue(s.max_num_ref_frames).u(0, 1).ue(s.width_minus1).ue(s.height_minus1).u(s.frame_mbs_only, 1);
    if (!s.frame_mbs_only) w.u(0, 1);
    const bool cropping = s.crop != std::array<std::uint32_t, 4>{};
    w.u(1, 1).u(cropping, 1);
    if (cropping) {
        for (const std::uint32_t offset : s.crop) w.ue(offset);
    }
    return w.u(0, 1);  // no VUI
}

std::vector<std::uint8_t> sps_rbsp(const SpsSpec& s) { return sps_fields(s).rbsp(); }

TEST(H264SpsReaders, LimitsOfTheCountsAndShifts) {
    const struct {
        const char* name;
        SpsSpec spec;
        bool accepted;
    } cases[] = {
        {"log2_max_frame_num 16", {.log2_max_frame_num_minus4 = 12}, true},
        {"log2_max_frame_num 17", {.log2_max_frame_num_minus4 = 13}, false},
        {"log2_max_pic_order_cnt_lsb 16", {.lsb_minus4 = 12}, true},
        {"log2_max_pic_order_cnt_lsb 17", {.lsb_minus4 = 13}, false},
        {"max_num_ref_frames 16", {.max_num_ref_frames = 16}, true},
        {"max_num_ref_frames 17", {.max_num_ref_frames = 17}, false},
        {"width 2^28 - 1 macroblocks", {.width_minus1 = (1u << 28) - 2}, true},
        {"width 2^28 macroblocks", {.width_minus1 = (1u << 28) - 1}, false},
        {"crop left 961 of 1920", {.width_minus1 = 119, .crop = {961, 0, 0, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rbsp = sps_rbsp(c.spec);
        const auto sps = H264Sps::parse(rbsp);
        const auto vulkan = VulkanH264Sps::parse(rbsp);
        EXPECT_EQ(sps.ok(), c.accepted);
        EXPECT_EQ(vulkan.ok(), c.accepted);
        if (!c.accepted && !sps.ok() && !vulkan.ok()) {
            EXPECT_EQ(sps.error(), H264Error::FieldOverflow);
            EXPECT_EQ(vulkan.error(), H264SyntaxError(H264Error::FieldOverflow));
        }
    }
    const auto sixteen = H264Sps::parse(sps_rbsp({.log2_max_frame_num_minus4 = 12, .lsb_minus4 = 12}));
    EXPECT_EQ(sixteen->log2_max_frame_num, 16u);
    EXPECT_EQ(sixteen->log2_max_pic_order_cnt_lsb, 16u);
    EXPECT_EQ(VulkanH264Sps::parse(sps_rbsp({.log2_max_frame_num_minus4 = 12}))->max_frame_num, 65536u);
}

TEST(H264SpsReaders, PictureSizeAndCropping) {
    const auto hd = H264Sps::parse(sps_rbsp(
        {.width_minus1 = 119, .height_minus1 = 67, .crop = {0, 0, 0, 4}}));
    ASSERT_TRUE(hd.ok());
    EXPECT_EQ(hd->display_width, 1920u);
    EXPECT_EQ(hd->display_height, 1080u);
    const auto sides = H264Sps::parse(sps_rbsp({.crop = {3, 5, 2, 1}}));
    ASSERT_TRUE(sides.ok());
    EXPECT_EQ(sides->display_width, 48u);
    EXPECT_EQ(sides->display_height, 42u);
    EXPECT_EQ(sides->crop_left, 6u);
    EXPECT_EQ(sides->crop_top, 4u);
    // 4:2:2: a crop unit is one line high.
    const auto four_two_two = H264Sps::parse(sps_rbsp(
        {.profile_idc = 100, .chroma_format_idc = 2, .crop = {0, 1, 0, 1}}));
    ASSERT_TRUE(four_two_two.ok());
    EXPECT_EQ(four_two_two->display_width, 62u);
    EXPECT_EQ(four_two_two->display_height, 47u);
    // Interlaced: frame height in macroblocks is twice the map units.
    const auto fields = H264Sps::parse(sps_rbsp({.height_minus1 = 33, .frame_mbs_only = false}));
    ASSERT_TRUE(fields.ok());
    EXPECT_EQ(fields->frame_height_in_mbs, 68u);
    EXPECT_FALSE(fields->frame_mbs_only_flag);
    EXPECT_EQ(H264Sps::parse(std::vector<std::uint8_t>{77, 0}).error(), H264Error::Truncated);
}

TEST(H264SpsReaders, FormatsTheReadersRefuse) {
    const struct {
        const char* name;
        SpsSpec spec;
        std::optional<H264Error> software;  // none: accepted
        const char* vulkan;
    } cases[] = {
        {"4:2:2", {.profile_idc = 100, .chroma_format_idc = 2}, std::nullopt,
         "only chroma_format_idc == 1 (4:2:0) is supported"},
        {"chroma_format_idc 4", {.profile_idc = 100, .chroma_format_idc = 4}, H264Error::InvalidChromaFormatIdc,
         "only chroma_format_idc == 1 (4:2:0) is supported"},
        {"10 bits", {.profile_idc = 100, .bit_depth_minus8 = 2}, H264Error::UnsupportedBitDepth,
         "only 8-bit samples are supported"},
        {"scaling matrix", {.profile_idc = 100, .scaling_matrix = true}, H264Error::UnsupportedScalingMatrix,
         "scaling matrices are not supported"},
        {"4:4:4 with its twelve lists", {.profile_idc = 100, .chroma_format_idc = 3, .scaling_matrix = true},
         H264Error::UnsupportedScalingMatrix, "only chroma_format_idc == 1 (4:2:0) is supported"},
        {"picture order count type 1", {.pic_order_cnt_type = 1}, std::nullopt,
         "only pic_order_cnt_type == 0 is supported"},
        {"picture order count type 2", {.pic_order_cnt_type = 2}, std::nullopt,
         "only pic_order_cnt_type == 0 is supported"},
        {"fields", {.frame_mbs_only = false}, std::nullopt,
         "only frame_mbs_only_flag == 1 (progressive) is supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rbsp = sps_rbsp(c.spec);
        const auto sps = H264Sps::parse(rbsp);
        if (c.software) {
            ASSERT_FALSE(sps.ok());
            EXPECT_EQ(sps.error(), *c.software);
        } else {
            EXPECT_TRUE(sps.ok());
        }
        const auto vulkan = VulkanH264Sps::parse(rbsp);
        ASSERT_FALSE(vulkan.ok());
        EXPECT_EQ(vulkan.error().refusal(), c.vulkan);
    }
    // Type 2 is refused before anything after it is read; type 1 only once its cycle is read.
    FieldWriter type2;
    type2.u(77, 8).u(0, 8).u(30, 8).ue(0).ue(0).ue(2);
    EXPECT_TRUE(VulkanH264Sps::parse(type2.cut()).error().is_refusal());
    FieldWriter type1;
    type1.u(77, 8).u(0, 8).u(30, 8).ue(0).ue(0).ue(1).u(0, 1);
    EXPECT_EQ(VulkanH264Sps::parse(type1.cut()).error(), H264SyntaxError(H264Error::Truncated));
    // The scaling lists are read before the format is judged.
    FieldWriter cut_lists;
    cut_lists.u(100, 8).u(0, 8).u(30, 8).ue(0).ue(4).ue(0).ue(0).u(0, 1).u(1, 1).u(1, 1);
    EXPECT_EQ(H264Sps::parse(cut_lists.cut()).error(), H264Error::Truncated);
}

struct PpsSpec {
    bool entropy = false;
    bool bottom_field_pic_order = false;
    std::uint32_t slice_groups_minus1 = 0;
    bool weighted_pred = false;
    std::int32_t pic_init_qp_minus26 = 0;
    std::int32_t chroma_qp_index_offset = 0;
    bool deblocking_control = true;
    bool redundant_pic_cnt = false;
    bool tail = false;
    bool transform_8x8 = false;
    bool scaling_matrix = false;
    std::int32_t second_chroma_qp_index_offset = 0;
};

std::vector<std::uint8_t> pps_rbsp(const PpsSpec& p) {
    FieldWriter w;
    w.ue(0).ue(0).u(p.entropy, 1).u(p.bottom_field_pic_order, 1).ue(p.slice_groups_minus1);
    w.ue(0).ue(0).u(p.weighted_pred, 1).u(0, 2);
    se(w, p.pic_init_qp_minus26);
    se(w, 0);
    se(w, p.chroma_qp_index_offset);
    w.u(p.deblocking_control, 1).u(0, 1).u(p.redundant_pic_cnt, 1);
    if (p.tail) {
        w.u(p.transform_8x8, 1).u(p.scaling_matrix, 1);
        if (p.scaling_matrix) {
            for (int i = 0; i < 6 + 2 * p.transform_8x8; ++i) w.u(0, 1);
        }
        se(w, p.second_chroma_qp_index_offset);
    }
    return w.rbsp();
}

TEST(H264PpsReaders, KeepsWhatTheSliceHeaderAndTheDecoderNeed) {
    const auto plain = H264Pps::parse(pps_rbsp({.pic_init_qp_minus26 = -26, .chroma_qp_index_offset = 5}));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->pic_init_qp, 0);
    EXPECT_EQ(plain->second_chroma_qp_index_offset, 5);  // absent: the same as for Cb
    EXPECT_FALSE(plain->transform_8x8_mode_flag);

    const auto tail = H264Pps::parse(pps_rbsp(
        {.chroma_qp_index_offset = 2, .tail = true, .transform_8x8 = true, .second_chroma_qp_index_offset = -3}));
    ASSERT_TRUE(tail.ok());
    EXPECT_TRUE(tail->transform_8x8_mode_flag);
    EXPECT_EQ(tail->chroma_qp_index_offset, 2);
    EXPECT_EQ(tail->second_chroma_qp_index_offset, -3);

    const auto flags = H264Pps::parse(pps_rbsp({.bottom_field_pic_order = true, .redundant_pic_cnt = true}));
    ASSERT_TRUE(flags.ok());
    EXPECT_TRUE(flags->bottom_field_pic_order_in_frame_present_flag);
    EXPECT_TRUE(flags->redundant_pic_cnt_present_flag);
}

TEST(H264PpsReaders, Refusals) {
    const struct {
        const char* name;
        PpsSpec spec;
        std::optional<H264Error> software;
        const char* vulkan;  // null: accepted
    } cases[] = {
        {"two slice groups", {.slice_groups_minus1 = 1}, H264Error::UnsupportedSliceGroups,
         "num_slice_groups_minus1 > 0 (multiple slice groups) is not supported"},
        {"redundant pictures", {.redundant_pic_cnt = true}, std::nullopt,
         "redundant_pic_cnt_present_flag is not supported"},
        {"picture scaling matrix", {.tail = true, .scaling_matrix = true}, H264Error::UnsupportedScalingMatrix,
         "scaling matrices are not supported"},
        {"weighted prediction", {.weighted_pred = true}, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rbsp = pps_rbsp(c.spec);
        const auto pps = H264Pps::parse(rbsp);
        EXPECT_EQ(pps.ok(), !c.software.has_value());
        if (c.software && !pps.ok()) {
            EXPECT_EQ(pps.error(), *c.software);
        }
        const auto vulkan = VulkanH264Pps::parse(rbsp);
        EXPECT_EQ(vulkan.ok(), c.vulkan == nullptr);
        if (c.vulkan && !vulkan.ok()) {
            EXPECT_EQ(vulkan.error().message(), std::string("unsupported H.264 syntax: ") + c.vulkan);
        }
    }
}

// An SPS of 4-bit frame_num and picture order count, and the slice header fields after them.
const H264Sps kSps = *H264Sps::parse(sps_rbsp({}));

TEST(H264SliceHeaderReader, ReadsTheElementsItsParameterSetsAnnounce) {
    const H264Pps pps = *H264Pps::parse(pps_rbsp({.bottom_field_pic_order = true, .redundant_pic_cnt = true}));
    FieldWriter w;
    w.ue(0).ue(7).ue(0).u(5, 4).ue(3).u(9, 4);
    se(w, -2);  // delta_pic_order_cnt_bottom
    w.ue(1);    // redundant_pic_cnt
    w.u(0, 1).u(0, 1);  // IDR marking
    se(w, -7);
    w.ue(1);  // deblocking off
    const auto fields = w.cut();
    BitReader reader(fields);
    const auto header = H264SliceHeader::parse(reader, kSps, pps, NalKind::IdrSlice, 3);
    ASSERT_TRUE(header.ok()) << message(header.error());
    EXPECT_EQ(header->frame_num, 5u);
    EXPECT_EQ(header->idr_pic_id, 3u);
    EXPECT_EQ(header->pic_order_cnt_lsb, 9u);
    EXPECT_EQ(header->slice_qp_delta, -7);
}

// The software decoder has no loop filter: a slice that leaves it on, by its own idc or by a PPS
// without the control flag, would decode to wrong pictures, so it is refused.
TEST(H264SliceHeaderReader, RefusesSlicesThatKeepTheLoopFilter) {
    const auto slice = [](bool control, std::uint32_t idc) {
        FieldWriter w;
        w.ue(0).ue(7).ue(0).u(5, 4).ue(3).u(9, 4);
        w.u(0, 1).u(0, 1);  // IDR marking
        se(w, 0);
        if (control) {
            w.ue(idc);
            if (idc != 1) {
                se(w, 0);
                se(w, 0);
            }
        }
        return w.cut();
    };
    const struct {
        const char* name;
        bool control;
        std::uint32_t idc;
        bool refused;
    } cases[] = {
        {"filter off", true, 1, false},
        {"filter on", true, 0, true},
        {"filter on inside slices", true, 2, true},
        {"no control flag", false, 0, true},
    };
    for (const auto& c : cases) {
        const H264Pps pps = *H264Pps::parse(pps_rbsp({.deblocking_control = c.control}));
        const auto bytes = slice(c.control, c.idc);
        BitReader reader(bytes);
        const auto header = H264SliceHeader::parse(reader, kSps, pps, NalKind::IdrSlice, 3);
        if (c.refused) {
            ASSERT_FALSE(header.ok()) << c.name;
            EXPECT_EQ(header.error(), H264Error::UnsupportedDeblocking) << c.name;
        } else {
            EXPECT_TRUE(header.ok()) << c.name;
        }
    }
}

TEST(H264SliceHeaderReader, SliceTypesAndMarking) {
    const H264Pps pps = *H264Pps::parse(pps_rbsp({}));
    const auto slice = [&](std::uint32_t first_mb, std::uint32_t type, bool adaptive) {
        FieldWriter w;
        w.ue(first_mb).ue(type).ue(0).u(1, 4).u(2, 4);
        w.u(adaptive, 1);
        if (adaptive) w.ue(1).ue(0).ue(4).ue(0).ue(5).ue(9).ue(0);
        se(w, 3);
        w.ue(1);
        return w.cut();
    };
    for (const std::uint32_t type : {0u, 5u, 1u, 3u}) {
        const auto bytes = slice(0, type, false);
        BitReader reader(bytes);
        EXPECT_EQ(H264SliceHeader::parse(reader, kSps, pps, NalKind::NonIdrSlice, 2).error(),
                  H264Error::UnsupportedSliceType);
    }
    const auto adaptive = slice(5, 2, true);
    BitReader reader(adaptive);
    const auto header = H264SliceHeader::parse(reader, kSps, pps, NalKind::NonIdrSlice, 2);
    ASSERT_TRUE(header.ok()) << message(header.error());
    EXPECT_EQ(header->first_mb_in_slice, 5u);
    EXPECT_EQ(header->slice_qp_delta, 3);
    EXPECT_FALSE(header->idr_pic_id.has_value());

    const H264Sps fields = *H264Sps::parse(sps_rbsp({.pic_order_cnt_type = 2, .frame_mbs_only = false}));
    BitReader field_reader(adaptive);
    EXPECT_EQ(H264SliceHeader::parse(field_reader, fields, pps, NalKind::NonIdrSlice, 2).error(),
              H264Error::UnsupportedFieldCoding);
    const H264Sps poc1 = *H264Sps::parse(sps_rbsp({.pic_order_cnt_type = 1}));
    BitReader poc_reader(adaptive);
    EXPECT_EQ(H264SliceHeader::parse(poc_reader, poc1, pps, NalKind::NonIdrSlice, 2).error(),
              H264Error::UnsupportedPocType);
}

const VulkanH264Sps kVulkanSps = *VulkanH264Sps::parse(sps_rbsp({}));

// A P slice header: first_mb 0, slice_type 5, pps 0, frame_num 1, poc 2, no override, then
// `middle` writes the modification list, the weights and the marking.
template <class Middle>
std::vector<std::uint8_t> p_slice(Middle&& middle) {
    FieldWriter w;
    w.ue(0).ue(5).ue(0).u(1, 4).u(2, 4).u(0, 1);
    middle(w);
    se(w, -4);
    w.ue(1);
    return w.cut();
}

TEST(H264VulkanSliceHeader, PSlices) {
    const VulkanH264Pps pps = *VulkanH264Pps::parse(pps_rbsp({}));
    const auto one_entry = p_slice([](FieldWriter& w) { w.u(1, 1).ue(0).ue(6).ue(3).u(0, 1); });
    BitReader reader(one_entry);
    const auto header = VulkanH264SliceHeader::parse(reader, kVulkanSps, pps, NalKind::NonIdrSlice, 2);
    ASSERT_TRUE(header.ok()) << header.error().message();
    ASSERT_EQ(header->ref_pic_list_modification_l0.size(), 1u);
    EXPECT_EQ(header->ref_pic_list_modification_l0[0], (RefPicListModification{0, 6}));
    EXPECT_EQ(header->slice_type, 0);
    EXPECT_EQ(header->num_ref_idx_l0_active, 1u);
    EXPECT_EQ(header->slice_qp_delta, -4);

    const auto six = p_slice([](FieldWriter& w) {
        w.u(1, 1);
        for (std::uint32_t i = 0; i < 6; ++i) w.ue(i % 2).ue(i);
        w.ue(3);
    });
    BitReader six_reader(six);
    EXPECT_EQ(VulkanH264SliceHeader::parse(six_reader, kVulkanSps, pps, NalKind::NonIdrSlice, 0)
                  ->ref_pic_list_modification_l0.size(),
              6u);

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* refusal;
    } refused[] = {
        {"long-term modification", p_slice([](FieldWriter& w) { w.u(1, 1).ue(2).ue(0).ue(3).u(0, 1); }),
         "long-term reference picture modification is not supported"},
        {"adaptive marking", p_slice([](FieldWriter& w) { w.u(0, 1).u(1, 1).ue(1).ue(0).ue(0); }),
         "adaptive_ref_pic_marking_mode_flag (MMCO) is not supported; sliding window only"},
    };
    for (const auto& c : refused) {
        BitReader r(c.bytes);
        const auto result = VulkanH264SliceHeader::parse(r, kVulkanSps, pps, NalKind::NonIdrSlice, 2);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().refusal(), c.refusal) << c.name;
    }
}

TEST(H264VulkanSliceHeader, WeightsAndCabacInitBeforeTheQuantiser) {
    const VulkanH264Pps weighted = *VulkanH264Pps::parse(pps_rbsp({.weighted_pred = true}));
    const auto with_weights = p_slice([](FieldWriter& w) {
        w.u(0, 1);          // no modification
        w.ue(5).ue(3);      // weight denominators
        w.u(1, 1);          // luma weight and offset
        se(w, 40);
        se(w, -2);
        w.u(1, 1);          // chroma weights and offsets
        se(w, 8);
        se(w, 1);
        se(w, 8);
        se(w, -1);
        w.u(0, 1);          // sliding window
    });
    BitReader reader(with_weights);
    const auto header = VulkanH264SliceHeader::parse(reader, kVulkanSps, weighted, NalKind::NonIdrSlice, 2);
    ASSERT_TRUE(header.ok()) << header.error().message();
    EXPECT_EQ(header->slice_qp_delta, -4);

    const VulkanH264Pps cabac = *VulkanH264Pps::parse(pps_rbsp({.entropy = true}));
    const auto with_init = p_slice([](FieldWriter& w) { w.u(0, 1).u(0, 1).ue(2); });
    BitReader cabac_reader(with_init);
    const auto cabac_header = VulkanH264SliceHeader::parse(cabac_reader, kVulkanSps, cabac, NalKind::NonIdrSlice, 2);
    ASSERT_TRUE(cabac_header.ok()) << cabac_header.error().message();
    EXPECT_EQ(cabac_header->slice_qp_delta, -4);

    // No marking at all in a non-reference slice.
    const VulkanH264Pps plain = *VulkanH264Pps::parse(pps_rbsp({}));
    const auto unmarked = p_slice([](FieldWriter& w) { w.u(0, 1); });
    BitReader unmarked_reader(unmarked);
    EXPECT_EQ(VulkanH264SliceHeader::parse(unmarked_reader, kVulkanSps, plain, NalKind::NonIdrSlice, 0)
                  ->slice_qp_delta,
              -4);
}

TEST(H264VulkanConfig, LastValidParameterSetsWin) {
    const auto annex_b = [](std::initializer_list<std::vector<std::uint8_t>> units) {
        std::vector<std::uint8_t> out;
        for (const auto& unit : units) {
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), unit.begin(), unit.end());
        }
        return out;
    };
    const auto unit = [](std::uint8_t header, const std::vector<std::uint8_t>& rbsp) {
        std::vector<std::uint8_t> out = {header};
        out.insert(out.end(), rbsp.begin(), rbsp.end());
        return out;
    };
    const auto first = unit(0x67, sps_rbsp({.width_minus1 = 9}));
    const auto broken = unit(0x67, {77, 0});
    const auto pps = unit(0x68, pps_rbsp({}));
    const auto [sps, found_pps] = h264_parameter_sets_from_config(annex_b({first, broken, pps}));
    ASSERT_TRUE(sps.has_value());
    EXPECT_EQ(sps->pic_width_in_mbs, 10u);
    EXPECT_TRUE(found_pps.has_value());
    const auto avcc = h264_parameter_sets_from_config(std::vector<std::uint8_t>{1, 77, 0, 30, 0xff, 0xe1});
    EXPECT_FALSE(avcc.first.has_value());
    EXPECT_FALSE(avcc.second.has_value());
}

}  // namespace
}  // namespace tavrinel::codec::h264
