#pragma once
// The parameter sets a Vulkan encode session describes its stream with, as the Std structures the
// driver takes: H.264 SPS and PPS (Baseline), HEVC VPS, SPS and PPS (Main), and the AV1 sequence
// header (Main) with its one operating point. All ids are 0; the values follow from the size,
// whether inter frames are used and the level chosen for the size and frame rate. Each set holds
// its own linked structures, so it is built in place and never copied.

#include <cstdint>
#include <optional>

#include "encoder/vulkan/vulkan_encode_api.hpp"

namespace tavrinel::encoder::vulkan {

struct H264StdParameters {
    H264StdParameters(std::uint32_t width, std::uint32_t height, bool inter, StdVideoH264LevelIdc level);
    H264StdParameters(const H264StdParameters&) = delete;
    H264StdParameters& operator=(const H264StdParameters&) = delete;

    StdVideoH264SequenceParameterSet sps{};
    StdVideoH264PictureParameterSet pps{};
};

// The coding and transform block sizes of an HEVC sequence, as log2 of their sides.
struct HevcBlockSizes {
    std::uint32_t log2_min_coding = 3;
    std::uint32_t log2_ctb = 5;
    std::uint32_t log2_min_transform = 2;
    std::uint32_t log2_max_transform = 5;

    friend bool operator==(const HevcBlockSizes&, const HevcBlockSizes&) = default;
};

// The sizes an encoder can use among those the driver encodes with (VkVideoEncodeH265CtbSizeFlagsKHR,
// VkVideoEncodeH265TransformBlockSizeFlagsKHR): its largest CTB; transform blocks from its smallest
// on, as far as it has every size up to the CTB's side or 32; coding blocks from 8, or from twice
// the smallest transform block. None when the driver lists no CTB or transform size that fits.
std::optional<HevcBlockSizes> hevc_block_sizes(VkFlags ctb_sizes, VkFlags transform_block_sizes);

struct HevcStdParameters {
    HevcStdParameters(std::uint32_t width, std::uint32_t height, bool inter, StdVideoH265LevelIdc level,
                      const HevcBlockSizes& blocks = {});
    HevcStdParameters(const HevcStdParameters&) = delete;
    HevcStdParameters& operator=(const HevcStdParameters&) = delete;

    StdVideoH265ProfileTierLevel profile_tier_level{};
    StdVideoH265DecPicBufMgr dec_pic_buf_mgr{};
    StdVideoH265VideoParameterSet vps{};
    StdVideoH265SequenceParameterSet sps{};
    StdVideoH265PictureParameterSet pps{};
};

struct Av1StdParameters {
    Av1StdParameters(std::uint32_t width, std::uint32_t height, bool inter, StdVideoAV1Level level);
    Av1StdParameters(const Av1StdParameters&) = delete;
    Av1StdParameters& operator=(const Av1StdParameters&) = delete;

    StdVideoAV1ColorConfig color_config{};
    StdVideoAV1TimingInfo timing_info{};
    StdVideoAV1SequenceHeader sequence_header{};
    StdVideoEncodeAV1OperatingPointInfo operating_point{};
};

// The index of the highest set bit of value - 1 (0 for 1): the bits AV1 codes a frame size in, less 1.
std::uint8_t av1_size_bits_minus_1(std::uint32_t value);

}  // namespace tavrinel::encoder::vulkan
