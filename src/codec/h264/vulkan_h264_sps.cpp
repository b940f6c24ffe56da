/*
 * Turns the payload of an H.264 SPS into the values the Vulkan decoder keeps. walk_sps reads the
 * elements and consults accept_vulkan_sps at set steps, so an unsupported stream is refused there.
 * Only an accepted set reaches the second half of parse, which derives the cropped size, the
 * macroblock counts and the frame number range.
 */
#include "codec/h264/vulkan_h264_sps.hpp"

#include "codec/h264/h264_sps.hpp"
#include "codec/h264/syntax_walk.hpp"

namespace tavrinel::codec::h264 {

namespace {

constexpr const char* kPocTypeText = "only pic_order_cnt_type == 0 is supported";

// The first step that fails decides the error, so a stream with several unsupported features
// reports only one of them.
Status<H264SyntaxError> accept_vulkan_sps(SpsStep step, const SpsElements& sps) {
    switch (step) {
        case SpsStep::Format:
            if (sps.chroma_format_idc != 1) {
                return Err(H264SyntaxError::unsupported(
                    "only chroma_format_idc == 1 (4:2:0) is supported"));
            }
            if (sps.bit_depth_luma_minus8 != 0 || sps.bit_depth_chroma_minus8 != 0) {
                return Err(H264SyntaxError::unsupported("only 8-bit samples are supported"));
            }
            if (sps.seq_scaling_matrix_present_flag) {
                return Err(H264SyntaxError::unsupported("scaling matrices are not supported"));
            }
            return {};
        case SpsStep::PocType:
            // Type 2 and larger values stop here. Type 1 passes for now, so an error inside its
            // cycle is reported as itself and not as an unsupported type.
            if (sps.pic_order_cnt_type > 1) return Err(H264SyntaxError::unsupported(kPocTypeText));
            return {};
        case SpsStep::PicOrderCnt:
            // Type 1 is refused only once its cycle has been read.
            if (sps.pic_order_cnt_type != 0) return Err(H264SyntaxError::unsupported(kPocTypeText));
            return {};
        case SpsStep::PictureSize:
            // Keeps the + 1 in parse from wrapping: 4294967295 + 1 would give a picture 0
            // macroblocks wide or high.
            if (sps.pic_width_in_mbs_minus1 == UINT32_MAX ||
                sps.pic_height_in_map_units_minus1 == UINT32_MAX) {
                return Err(H264Error::FieldOverflow);
            }
            return {};
        case SpsStep::FrameMbsOnly:
            // In a progressive stream a map unit is one macroblock row, so the height in map units
            // is also the height in macroblocks.
            if (!sps.frame_mbs_only_flag) {
                return Err(H264SyntaxError::unsupported(
                    "only frame_mbs_only_flag == 1 (progressive) is supported"));
            }
            return {};
    }
    return {};
}

}  // namespace

Result<VulkanH264Sps, H264SyntaxError> VulkanH264Sps::parse(std::span<const std::uint8_t> rbsp) {
    const auto elements = walk_sps<H264SyntaxError>(rbsp, accept_vulkan_sps);
    if (!elements) return Err(elements.error());
    // Progressive 4:2:0: one crop unit is two luma samples both ways.
    const auto size = compute_cropped_size(*elements);
    if (!size) return Err(H264SyntaxError(size.error()));
    VulkanH264Sps sps;
    sps.seq_parameter_set_id = elements->seq_parameter_set_id;
    sps.log2_max_frame_num = elements->log2_max_frame_num;
    // With the exponent between 4 and 16 this gives 16 to 65536, well within 32 bits.
    sps.max_frame_num = std::uint32_t{1} << elements->log2_max_frame_num;
    sps.log2_max_pic_order_cnt_lsb = elements->log2_max_pic_order_cnt_lsb;
    sps.max_num_ref_frames = elements->max_num_ref_frames;
    // The coded size is in whole 16-sample macroblocks: 119 and 67 in the stream become 120 by 68,
    // or 1920x1088, and cropping 8 lines gives a display height of 1080.
    sps.pic_width_in_mbs = elements->pic_width_in_mbs_minus1 + 1;
    sps.pic_height_in_map_units = elements->pic_height_in_map_units_minus1 + 1;
    sps.display_width = size->display_width;
    sps.display_height = size->display_height;
    sps.profile_idc = elements->profile_idc;
    sps.level_idc = elements->level_idc;
    sps.crop_left = size->crop_left;
    sps.crop_top = size->crop_top;
    return sps;
}

}  // namespace tavrinel::codec::h264
