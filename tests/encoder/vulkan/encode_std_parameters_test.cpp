// The Std parameter sets of the Vulkan encoder against the codec specifications' constraints:
// sizes in their units, numbering ranges that hold the GOP builders' counters, and the lowest
// level that admits the size and frame rate.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "encoder/vulkan/encode_levels.hpp"
#include "encoder/vulkan/encode_std_parameters.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

template <class Flags>
std::uint32_t word(const Flags& flags) {
    static_assert(sizeof(Flags) == 4);
    std::uint32_t w = 0;
    std::memcpy(&w, &flags, 4);
    return w;
}

TEST(VulkanEncodeStdParameters, H264SetsDescribeTheSizeInMacroblocks) {
    const H264StdParameters inter(1280, 720, true, STD_VIDEO_H264_LEVEL_IDC_3_1);
    EXPECT_EQ(word(inter.sps.flags), 0x140u);
    EXPECT_EQ(inter.sps.profile_idc, STD_VIDEO_H264_PROFILE_IDC_BASELINE);
    EXPECT_EQ(inter.sps.level_idc, STD_VIDEO_H264_LEVEL_IDC_3_1);
    EXPECT_EQ(inter.sps.pic_width_in_mbs_minus1, 79u);
    EXPECT_EQ(inter.sps.pic_height_in_map_units_minus1, 44u);
    EXPECT_EQ(inter.sps.pic_order_cnt_type, STD_VIDEO_H264_POC_TYPE_2);
    // MaxFrameNum = 2^(4 + 12) = 65,536, the GOP builder's modulus.
    EXPECT_EQ(inter.sps.log2_max_frame_num_minus4, 12);
    EXPECT_EQ(inter.sps.max_num_ref_frames, 1);
    EXPECT_EQ(inter.sps.pSequenceParameterSetVui, nullptr);
    EXPECT_EQ(word(inter.pps.flags), 0u);

    const H264StdParameters intra(1280, 720, false, STD_VIDEO_H264_LEVEL_IDC_3_1);
    EXPECT_EQ(intra.sps.log2_max_frame_num_minus4, 0);
    EXPECT_EQ(intra.sps.max_num_ref_frames, 0);
}

TEST(VulkanEncodeStdParameters, HevcSetsShareTheirProfileAndBuffering) {
    const HevcStdParameters p(1920, 1080, true, STD_VIDEO_H265_LEVEL_IDC_4_0);
    EXPECT_EQ(word(p.profile_tier_level.flags), 0x12u);
    EXPECT_EQ(p.profile_tier_level.general_profile_idc, STD_VIDEO_H265_PROFILE_IDC_MAIN);
    EXPECT_EQ(p.profile_tier_level.general_level_idc, STD_VIDEO_H265_LEVEL_IDC_4_0);
    EXPECT_EQ(p.dec_pic_buf_mgr.max_dec_pic_buffering_minus1[0], 1);
    EXPECT_EQ(word(p.vps.flags), 1u);
    EXPECT_EQ(p.vps.pProfileTierLevel, &p.profile_tier_level);
    EXPECT_EQ(p.sps.pProfileTierLevel, &p.profile_tier_level);
    EXPECT_EQ(p.sps.pDecPicBufMgr, &p.dec_pic_buf_mgr);
    EXPECT_EQ(p.sps.pic_width_in_luma_samples, 1920u);
    EXPECT_EQ(p.sps.pic_height_in_luma_samples, 1080u);
    // Temporal ids nested as the VPS says; no conformance window.
    EXPECT_EQ(word(p.sps.flags), 1u);
    EXPECT_EQ(p.sps.conf_win_bottom_offset, 0u);
    // Coding blocks 8..32 and transform blocks 4..32: the picture is a whole number of minimum
    // coding blocks, and the largest transform is not above the largest coding block.
    EXPECT_EQ(1920u % (8u << p.sps.log2_min_luma_coding_block_size_minus3), 0u);
    EXPECT_EQ(1080u % (8u << p.sps.log2_min_luma_coding_block_size_minus3), 0u);
    EXPECT_LE(p.sps.log2_min_luma_transform_block_size_minus2 + 2 + p.sps.log2_diff_max_min_luma_transform_block_size,
              p.sps.log2_min_luma_coding_block_size_minus3 + 3 + p.sps.log2_diff_max_min_luma_coding_block_size);
    EXPECT_EQ(p.sps.log2_max_pic_order_cnt_lsb_minus4, 12);
    EXPECT_EQ(word(p.pps.flags), 0x8000u);

    const HevcStdParameters intra(1920, 1080, false, STD_VIDEO_H265_LEVEL_IDC_4_0);
    EXPECT_EQ(intra.dec_pic_buf_mgr.max_dec_pic_buffering_minus1[0], 0);
    EXPECT_EQ(intra.sps.log2_max_pic_order_cnt_lsb_minus4, 0);
}

TEST(VulkanEncodeStdParameters, HevcBlockSizesAreTheDriversOwn) {
    constexpr VkFlags kCtb16 = VK_VIDEO_ENCODE_H265_CTB_SIZE_16_BIT_KHR, kCtb32 = VK_VIDEO_ENCODE_H265_CTB_SIZE_32_BIT_KHR,
                      kCtb64 = VK_VIDEO_ENCODE_H265_CTB_SIZE_64_BIT_KHR;
    constexpr VkFlags kTb4 = VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_4_BIT_KHR,
                      kTb8 = VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_8_BIT_KHR,
                      kTb16 = VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_16_BIT_KHR,
                      kTb32 = VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_32_BIT_KHR;
    struct Case {
        const char* name;
        VkFlags ctb, transform;
        std::optional<HevcBlockSizes> sizes;  // log2: smallest coding block, CTB, transform blocks
    };
    const Case cases[] = {
        {"RADV: CTB 64 only, transforms 4 to 32", kCtb64, kTb4 | kTb8 | kTb16 | kTb32, HevcBlockSizes{3, 6, 2, 5}},
        {"ANV: CTB 32 or 64 takes 64", kCtb32 | kCtb64, kTb4 | kTb8 | kTb16 | kTb32, HevcBlockSizes{3, 6, 2, 5}},
        {"CTB 32 only", kCtb32, kTb4 | kTb8 | kTb16 | kTb32, HevcBlockSizes{3, 5, 2, 5}},
        {"CTB 16: transforms up to 16", kCtb16, kTb4 | kTb8 | kTb16 | kTb32, HevcBlockSizes{3, 4, 2, 4}},
        {"a gap in the transforms ends them", kCtb64, kTb4 | kTb8 | kTb32, HevcBlockSizes{3, 6, 2, 3}},
        {"transforms from 8: coding blocks from 16", kCtb64, kTb8 | kTb16 | kTb32, HevcBlockSizes{4, 6, 3, 5}},
        {"no CTB size", 0, kTb4 | kTb8, std::nullopt},
        {"no transform size", kCtb64, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(hevc_block_sizes(c.ctb, c.transform), c.sizes) << c.name;

    // The SPS says what was chosen, with a transform tree no deeper than the CTB allows.
    const HevcStdParameters p(1920, 1080, true, STD_VIDEO_H265_LEVEL_IDC_4_0, HevcBlockSizes{3, 6, 2, 5});
    EXPECT_EQ(p.sps.log2_min_luma_coding_block_size_minus3, 0);
    EXPECT_EQ(p.sps.log2_diff_max_min_luma_coding_block_size, 3);
    EXPECT_EQ(p.sps.log2_min_luma_transform_block_size_minus2, 0);
    EXPECT_EQ(p.sps.log2_diff_max_min_luma_transform_block_size, 3);
    EXPECT_EQ(p.sps.max_transform_hierarchy_depth_inter, 3);
    const HevcStdParameters small(1920, 1080, true, STD_VIDEO_H265_LEVEL_IDC_4_0, HevcBlockSizes{3, 4, 2, 4});
    EXPECT_EQ(small.sps.log2_diff_max_min_luma_coding_block_size, 1);
    EXPECT_EQ(small.sps.max_transform_hierarchy_depth_intra, 2);
}

TEST(VulkanEncodeStdParameters, Av1SequenceHeaderCodesTheSizeInEnoughBits) {
    struct Case {
        std::uint32_t width, height;
        std::uint8_t width_bits_minus_1, height_bits_minus_1;
    };
    for (const Case& c : {Case{1920, 1080, 10, 10}, Case{1024, 512, 9, 8}, Case{1, 2, 0, 0}, Case{16, 17, 3, 4}}) {
        const Av1StdParameters p(c.width, c.height, true, STD_VIDEO_AV1_LEVEL_4_0);
        EXPECT_EQ(p.sequence_header.frame_width_bits_minus_1, c.width_bits_minus_1) << c.width;
        EXPECT_EQ(p.sequence_header.frame_height_bits_minus_1, c.height_bits_minus_1) << c.height;
        EXPECT_EQ(p.sequence_header.max_frame_width_minus_1, c.width - 1);
        EXPECT_EQ(p.sequence_header.max_frame_height_minus_1, c.height - 1);
        // max_frame_width_minus_1 must fit in frame_width_bits_minus_1 + 1 bits.
        EXPECT_LT(c.width - 1, 1u << (c.width_bits_minus_1 + 1));
        EXPECT_LT(c.height - 1, 1u << (c.height_bits_minus_1 + 1));
    }
    const Av1StdParameters p(1920, 1080, true, STD_VIDEO_AV1_LEVEL_4_0);
    EXPECT_EQ(word(p.sequence_header.flags), 0x200u);
    EXPECT_EQ(p.sequence_header.order_hint_bits_minus_1, 7);  // 8-bit hints, the GOP builder's counter
    EXPECT_EQ(p.sequence_header.pColorConfig, &p.color_config);
    EXPECT_EQ(p.color_config.BitDepth, 8);
    EXPECT_EQ(p.color_config.subsampling_x, 1);
    EXPECT_EQ(p.color_config.subsampling_y, 1);
    EXPECT_EQ(p.operating_point.seq_level_idx, STD_VIDEO_AV1_LEVEL_4_0);
    EXPECT_EQ(Av1StdParameters(64, 64, false, STD_VIDEO_AV1_LEVEL_2_0).sequence_header.order_hint_bits_minus_1, 6);
}

TEST(VulkanEncodeLevels, LowestLevelThatAdmitsTheSizeAndRate) {
    struct Case {
        const char* name;
        std::uint32_t width, height, fps;
        int h264, h265, av1;  // -1: none within the maximum
    };
    const Case cases[] = {
        {"QCIF at 15", 176, 144, 15, STD_VIDEO_H264_LEVEL_IDC_1_0, STD_VIDEO_H265_LEVEL_IDC_1_0, STD_VIDEO_AV1_LEVEL_2_0},
        {"720p at 30", 1280, 720, 30, STD_VIDEO_H264_LEVEL_IDC_3_1, STD_VIDEO_H265_LEVEL_IDC_3_1, STD_VIDEO_AV1_LEVEL_3_1},
        {"1088p at 30", 1920, 1088, 30, STD_VIDEO_H264_LEVEL_IDC_4_0, STD_VIDEO_H265_LEVEL_IDC_4_0, STD_VIDEO_AV1_LEVEL_4_0},
        {"1088p at 60", 1920, 1088, 60, STD_VIDEO_H264_LEVEL_IDC_4_2, STD_VIDEO_H265_LEVEL_IDC_4_1, STD_VIDEO_AV1_LEVEL_4_1},
        {"2160p at 30", 3840, 2160, 30, STD_VIDEO_H264_LEVEL_IDC_5_1, STD_VIDEO_H265_LEVEL_IDC_5_0, STD_VIDEO_AV1_LEVEL_5_0},
        // A thin picture: few samples, but a side too long for the low levels.
        {"4096x16 at 30", 4096, 16, 30, STD_VIDEO_H264_LEVEL_IDC_4_0, STD_VIDEO_H265_LEVEL_IDC_4_0, STD_VIDEO_AV1_LEVEL_3_0},
        {"8K at 60, beyond 5.2", 7680, 4320, 60, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const auto a = h264_level(c.width, c.height, c.fps, STD_VIDEO_H264_LEVEL_IDC_5_2);
        const auto b = h265_level(c.width, c.height, c.fps, STD_VIDEO_H265_LEVEL_IDC_5_2);
        const auto d = av1_level(c.width, c.height, c.fps, STD_VIDEO_AV1_LEVEL_5_3);
        EXPECT_EQ(a ? static_cast<int>(*a) : -1, c.h264) << c.name;
        EXPECT_EQ(b ? static_cast<int>(*b) : -1, c.h265) << c.name;
        EXPECT_EQ(d ? static_cast<int>(*d) : -1, c.av1) << c.name;
    }
}

}  // namespace
}  // namespace tavrinel::encoder::vulkan
