#include "encoder/vulkan/encode_levels.hpp"

#include <span>

namespace tavrinel::encoder::vulkan {
namespace {

struct H264Limit {
    StdVideoH264LevelIdc level;
    std::uint64_t max_mbps;  // macroblocks per second
    std::uint64_t max_fs;    // macroblocks per frame
};

// H.264 Table A-1 (level 1b, which only Baseline signals through constraint_set3, is left out).
constexpr H264Limit kH264Limits[] = {
    {STD_VIDEO_H264_LEVEL_IDC_1_0, 1485, 99},       {STD_VIDEO_H264_LEVEL_IDC_1_1, 3000, 396},
    {STD_VIDEO_H264_LEVEL_IDC_1_2, 6000, 396},      {STD_VIDEO_H264_LEVEL_IDC_1_3, 11880, 396},
    {STD_VIDEO_H264_LEVEL_IDC_2_0, 11880, 396},     {STD_VIDEO_H264_LEVEL_IDC_2_1, 19800, 792},
    {STD_VIDEO_H264_LEVEL_IDC_2_2, 20250, 1620},    {STD_VIDEO_H264_LEVEL_IDC_3_0, 40500, 1620},
    {STD_VIDEO_H264_LEVEL_IDC_3_1, 108000, 3600},   {STD_VIDEO_H264_LEVEL_IDC_3_2, 216000, 5120},
    {STD_VIDEO_H264_LEVEL_IDC_4_0, 245760, 8192},   {STD_VIDEO_H264_LEVEL_IDC_4_1, 245760, 8192},
    {STD_VIDEO_H264_LEVEL_IDC_4_2, 522240, 8704},   {STD_VIDEO_H264_LEVEL_IDC_5_0, 589824, 22080},
    {STD_VIDEO_H264_LEVEL_IDC_5_1, 983040, 36864},  {STD_VIDEO_H264_LEVEL_IDC_5_2, 2073600, 36864},
    {STD_VIDEO_H264_LEVEL_IDC_6_0, 4177920, 139264}, {STD_VIDEO_H264_LEVEL_IDC_6_1, 8355840, 139264},
    {STD_VIDEO_H264_LEVEL_IDC_6_2, 16711680, 139264},
};

struct SampleLimit {
    std::uint32_t level;
    std::uint64_t max_picture_size;  // luma samples per picture
    std::uint64_t max_sample_rate;   // luma samples per second
    std::uint64_t max_width;         // 0: sqrt(8 x the picture size), H.265's rule
    std::uint64_t max_height;
};

// H.265 Table A.8, Main tier.
constexpr SampleLimit kH265Limits[] = {
    {STD_VIDEO_H265_LEVEL_IDC_1_0, 36864, 552960, 0, 0},        {STD_VIDEO_H265_LEVEL_IDC_2_0, 122880, 3686400, 0, 0},
    {STD_VIDEO_H265_LEVEL_IDC_2_1, 245760, 7372800, 0, 0},      {STD_VIDEO_H265_LEVEL_IDC_3_0, 552960, 16588800, 0, 0},
    {STD_VIDEO_H265_LEVEL_IDC_3_1, 983040, 33177600, 0, 0},     {STD_VIDEO_H265_LEVEL_IDC_4_0, 2228224, 66846720, 0, 0},
    {STD_VIDEO_H265_LEVEL_IDC_4_1, 2228224, 133693440, 0, 0},   {STD_VIDEO_H265_LEVEL_IDC_5_0, 8912896, 267386880, 0, 0},
    {STD_VIDEO_H265_LEVEL_IDC_5_1, 8912896, 534773760, 0, 0},   {STD_VIDEO_H265_LEVEL_IDC_5_2, 8912896, 1069547520, 0, 0},
    {STD_VIDEO_H265_LEVEL_IDC_6_0, 35651584, 1069547520, 0, 0}, {STD_VIDEO_H265_LEVEL_IDC_6_1, 35651584, 2139095040, 0, 0},
    {STD_VIDEO_H265_LEVEL_IDC_6_2, 35651584, 4278190080, 0, 0},
};

// AV1 Annex A.3 (the defined levels; MaxDisplayRate as the sample rate).
constexpr SampleLimit kAv1Limits[] = {
    {STD_VIDEO_AV1_LEVEL_2_0, 147456, 4423680, 2048, 1152},       {STD_VIDEO_AV1_LEVEL_2_1, 278784, 8363520, 2816, 1584},
    {STD_VIDEO_AV1_LEVEL_3_0, 665856, 19975680, 4352, 2448},      {STD_VIDEO_AV1_LEVEL_3_1, 1065024, 31950720, 5504, 3096},
    {STD_VIDEO_AV1_LEVEL_4_0, 2359296, 70778880, 6144, 3456},     {STD_VIDEO_AV1_LEVEL_4_1, 2359296, 141557760, 6144, 3456},
    {STD_VIDEO_AV1_LEVEL_5_0, 8912896, 267386880, 8192, 4352},    {STD_VIDEO_AV1_LEVEL_5_1, 8912896, 534773760, 8192, 4352},
    {STD_VIDEO_AV1_LEVEL_5_2, 8912896, 1069547520, 8192, 4352},   {STD_VIDEO_AV1_LEVEL_5_3, 8912896, 1069547520, 8192, 4352},
    {STD_VIDEO_AV1_LEVEL_6_0, 35651584, 1069547520, 16384, 8704}, {STD_VIDEO_AV1_LEVEL_6_1, 35651584, 2139095040, 16384, 8704},
    {STD_VIDEO_AV1_LEVEL_6_2, 35651584, 4278190080, 16384, 8704}, {STD_VIDEO_AV1_LEVEL_6_3, 35651584, 4278190080, 16384, 8704},
};

// Whether a side fits sqrt(8 x limit): side² <= 8 x limit.
bool side_fits(std::uint64_t side, std::uint64_t limit) { return side * side <= 8 * limit; }

template <class Level>
std::optional<Level> lowest_sample_level(std::span<const SampleLimit> limits, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t fps, Level max_level) {
    const std::uint64_t samples = std::uint64_t{width} * height;
    for (const SampleLimit& l : limits) {
        if (l.level > static_cast<std::uint32_t>(max_level)) break;
        const bool sides = l.max_width == 0 ? side_fits(width, l.max_picture_size) && side_fits(height, l.max_picture_size)
                                            : width <= l.max_width && height <= l.max_height;
        if (samples <= l.max_picture_size && samples * fps <= l.max_sample_rate && sides) {
            return static_cast<Level>(l.level);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<StdVideoH264LevelIdc> h264_level(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                               StdVideoH264LevelIdc max_level) {
    const std::uint64_t width_mbs = (std::uint64_t{width} + 15) / 16;
    const std::uint64_t height_mbs = (std::uint64_t{height} + 15) / 16;
    const std::uint64_t frame_mbs = width_mbs * height_mbs;
    for (const H264Limit& l : kH264Limits) {
        if (l.level > max_level) break;
        if (frame_mbs <= l.max_fs && frame_mbs * fps <= l.max_mbps && side_fits(width_mbs, l.max_fs) &&
            side_fits(height_mbs, l.max_fs)) {
            return l.level;
        }
    }
    return std::nullopt;
}

std::optional<StdVideoH265LevelIdc> h265_level(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                               StdVideoH265LevelIdc max_level) {
    return lowest_sample_level(std::span<const SampleLimit>(kH265Limits), width, height, fps, max_level);
}

std::optional<StdVideoAV1Level> av1_level(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                          StdVideoAV1Level max_level) {
    return lowest_sample_level(std::span<const SampleLimit>(kAv1Limits), width, height, fps, max_level);
}

}  // namespace tavrinel::encoder::vulkan
