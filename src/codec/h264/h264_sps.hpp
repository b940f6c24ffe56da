#pragma once
// The sequence parameter set as the software intra decoder needs it.

#include <cstdint>
#include <span>

#include "codec/h264/h264_error.hpp"
#include "codec/h264/syntax_walk.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

// The largest picture of the standard's levels, in macroblocks (level 6.2's frame size).
inline constexpr std::uint64_t kMaxPictureMacroblocks = 139264;
// The largest width or height in macroblocks an SPS may state.
inline constexpr std::uint32_t kMaxPictureSizeInMbs = (std::uint32_t{1} << 28) - 1;

struct CroppedSize {
    std::uint32_t display_width = 0;
    std::uint32_t display_height = 0;
    std::uint32_t crop_left = 0;  // luma samples cut off on the left
    std::uint32_t crop_top = 0;   // luma rows cut off on top
};

// The picture size in macroblocks and the output window the cropping elements leave;
// FieldOverflow for sizes past the limits or a crop larger than the picture.
Result<CroppedSize, H264Error> compute_cropped_size(const SpsElements& sps);

// The output window of any SPS whose syntax reads, whatever its profile, bit depth or scaling
// matrices: the part of its pictures a decoder shows. The RBSP of an SPS unit.
Result<CroppedSize, H264Error> sps_output_window(std::span<const std::uint8_t> rbsp);

struct H264Sps {
    std::uint32_t seq_parameter_set_id = 0;
    std::uint32_t display_width = 0;
    std::uint32_t display_height = 0;
    std::uint32_t chroma_format_idc = 1;
    std::uint32_t log2_max_frame_num = 0;
    std::uint32_t pic_order_cnt_type = 0;
    std::uint32_t log2_max_pic_order_cnt_lsb = 0;
    std::uint32_t pic_width_in_mbs = 0;
    std::uint32_t frame_height_in_mbs = 0;
    std::uint8_t profile_idc = 0;
    std::uint8_t constraint_flags = 0;
    std::uint8_t level_idc = 0;
    bool frame_mbs_only_flag = true;
    // Where the output window starts inside the decoded picture, in luma samples.
    std::uint32_t crop_left = 0;
    std::uint32_t crop_top = 0;

    // The RBSP of an SPS unit (the NalUnit payload).
    static Result<H264Sps, H264Error> parse(std::span<const std::uint8_t> rbsp);

    friend bool operator==(const H264Sps&, const H264Sps&) = default;
};

}  // namespace tavrinel::codec::h264
