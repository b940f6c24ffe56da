#include "codec/h264/h264_sps.hpp"

namespace tavrinel::codec::h264 {

namespace {

constexpr std::uint32_t kMaxChromaFormatIdc = 3;

struct CropUnits {
    std::uint32_t x = 1;
    std::uint32_t y = 1;
};

CropUnits crop_units(const SpsElements& sps) {
    const std::uint32_t field_factor = sps.frame_mbs_only_flag ? 1 : 2;
    if (sps.separate_colour_plane_flag) return {1, field_factor};
    switch (sps.chroma_format_idc) {
        case 1: return {2, 2 * field_factor};
        case 2: return {2, field_factor};
        default: return {1, field_factor};
    }
}

// 16 x size_in_mbs - (first + second) x unit, each step checked.
Result<std::uint32_t, H264Error> cropped_extent(std::uint32_t size_in_mbs, std::uint32_t first,
                                                std::uint32_t second, std::uint32_t unit) {
    std::uint32_t offsets = 0;
    std::uint32_t cut = 0;
    if (__builtin_add_overflow(first, second, &offsets) ||
        __builtin_mul_overflow(offsets, unit, &cut)) {
        return Err(H264Error::FieldOverflow);
    }
    const std::uint32_t full = 16 * size_in_mbs;
    if (cut > full) return Err(H264Error::FieldOverflow);
    return full - cut;
}

Status<H264Error> accept_sps(SpsStep step, const SpsElements& sps) {
    if (step != SpsStep::Format) return {};
    if (sps.chroma_format_idc > kMaxChromaFormatIdc) return Err(H264Error::InvalidChromaFormatIdc);
    if (sps.bit_depth_luma_minus8 != 0 || sps.bit_depth_chroma_minus8 != 0) {
        return Err(H264Error::UnsupportedBitDepth);
    }
    if (sps.seq_scaling_matrix_present_flag) return Err(H264Error::UnsupportedScalingMatrix);
    return {};
}

}  // namespace

Result<CroppedSize, H264Error> compute_cropped_size(const SpsElements& sps) {
    if (sps.pic_width_in_mbs_minus1 == UINT32_MAX || sps.pic_height_in_map_units_minus1 == UINT32_MAX) {
        return Err(H264Error::FieldOverflow);
    }
    const std::uint32_t width_in_mbs = sps.pic_width_in_mbs_minus1 + 1;
    std::uint32_t height_in_mbs = 0;
    if (__builtin_mul_overflow(sps.pic_height_in_map_units_minus1 + 1,
                               sps.frame_mbs_only_flag ? 1u : 2u, &height_in_mbs) ||
        width_in_mbs > kMaxPictureSizeInMbs || height_in_mbs > kMaxPictureSizeInMbs) {
        return Err(H264Error::FieldOverflow);
    }
    const CropUnits units = crop_units(sps);
    const auto width = cropped_extent(width_in_mbs, sps.crop_left, sps.crop_right, units.x);
    if (!width) return Err(width.error());
    const auto height = cropped_extent(height_in_mbs, sps.crop_top, sps.crop_bottom, units.y);
    if (!height) return Err(height.error());
    // Both fit: each is at most the cut that was checked above.
    return CroppedSize{*width, *height, sps.crop_left * units.x, sps.crop_top * units.y};
}

Result<CroppedSize, H264Error> sps_output_window(std::span<const std::uint8_t> rbsp) {
    const auto elements = walk_sps<H264Error>(rbsp, [](SpsStep step, const SpsElements& sps) -> Status<H264Error> {
        if (step == SpsStep::Format && sps.chroma_format_idc > kMaxChromaFormatIdc) {
            return Err(H264Error::InvalidChromaFormatIdc);
        }
        return {};
    });
    if (!elements) return Err(elements.error());
    return compute_cropped_size(*elements);
}

Result<H264Sps, H264Error> H264Sps::parse(std::span<const std::uint8_t> rbsp) {
    const auto elements = walk_sps<H264Error>(rbsp, accept_sps);
    if (!elements) return Err(elements.error());
    const auto size = compute_cropped_size(*elements);
    if (!size) return Err(size.error());
    H264Sps sps;
    sps.seq_parameter_set_id = elements->seq_parameter_set_id;
    sps.display_width = size->display_width;
    sps.display_height = size->display_height;
    sps.chroma_format_idc = elements->chroma_format_idc;
    sps.log2_max_frame_num = elements->log2_max_frame_num;
    sps.pic_order_cnt_type = elements->pic_order_cnt_type;
    sps.log2_max_pic_order_cnt_lsb = elements->log2_max_pic_order_cnt_lsb;
    sps.pic_width_in_mbs = elements->pic_width_in_mbs_minus1 + 1;
    sps.frame_height_in_mbs =
        (elements->pic_height_in_map_units_minus1 + 1) * (elements->frame_mbs_only_flag ? 1 : 2);
    sps.profile_idc = elements->profile_idc;
    sps.constraint_flags = elements->constraint_flags;
    sps.level_idc = elements->level_idc;
    sps.frame_mbs_only_flag = elements->frame_mbs_only_flag;
    sps.crop_left = size->crop_left;
    sps.crop_top = size->crop_top;
    return sps;
}

}  // namespace tavrinel::codec::h264
