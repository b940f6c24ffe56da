// The parameter sets of Vulkan encode sessions as the scripted driver writes them from the Std
// structures the session gave it, read back by ffmpeg's trace_headers: every field the session
// asked for comes out of the bitstream as asked, and the sets are ones a decoder takes.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "encoder/vulkan/scripted_encode.hpp"
#include "support/ffprobe.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

// ffmpeg's trace of the headers of the raw stream `bytes`, read by the demuxer `format`.
std::string trace_headers(const std::vector<std::uint8_t>& bytes, const char* format) {
    testing::TempDir dir;
    const auto file = dir.write("parameters", bytes);
    return testing::run_command("ffmpeg -hide_banner -nostdin -loglevel trace -f " + std::string(format) + " -i " +
                                file.string() + " -c copy -bsf:v trace_headers -f null - 2>&1")
        .output;
}

// The value trace_headers prints for a syntax element, the first time after the header `after`.
std::string field(const std::string& trace, const std::string& after, const std::string& name) {
    const std::size_t from = trace.find(after);
    if (from == std::string::npos) return "(no " + after + ")";
    const std::regex pattern("\\] [0-9]+ +" + name + " +[01]+ = (-?[0-9]+)");
    std::smatch m;
    const std::string rest = trace.substr(from);
    if (!std::regex_search(rest, m, pattern)) return "(no " + name + ")";
    return m[1];
}

std::vector<std::uint8_t> parameters_of(Codec codec, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t keyframe_interval) {
    auto opened = VulkanEncodeSession::open(encode_config(codec, width, height, keyframe_interval));
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? opened.value()->encoded_parameters() : std::vector<std::uint8_t>{};
}

using Fields = std::map<std::string, std::string>;

void expect_fields(const std::string& trace, const std::string& header, const Fields& fields) {
    // The header reader's own complaints (the null output's missing picture size is not one).
    EXPECT_EQ(trace.find("Invalid stream"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Failed to read unit"), std::string::npos) << trace;
    for (const auto& [name, value] : fields) EXPECT_EQ(field(trace, header, name), value) << header << " " << name;
}

TEST_F(ScriptedEncode, H264ParameterSetsCarryTheSessionsValues) {
    script({fv::encode_gpu()});
    const std::string trace = trace_headers(parameters_of(Codec::H264, 1280, 720, 30), "h264");
    // 720p at 30 frames per second: 3600 macroblocks, level 3.1.
    expect_fields(trace, "Sequence Parameter Set",
                  {{"profile_idc", "66"}, {"level_idc", "31"}, {"seq_parameter_set_id", "0"},
                   {"log2_max_frame_num_minus4", "12"}, {"pic_order_cnt_type", "2"}, {"max_num_ref_frames", "1"},
                   {"pic_width_in_mbs_minus1", "79"}, {"pic_height_in_map_units_minus1", "44"},
                   {"frame_mbs_only_flag", "1"}, {"direct_8x8_inference_flag", "1"}, {"frame_cropping_flag", "0"}});
    expect_fields(trace, "Picture Parameter Set",
                  {{"pic_parameter_set_id", "0"}, {"entropy_coding_mode_flag", "0"}, {"pic_init_qp_minus26", "0"},
                   {"deblocking_filter_control_present_flag", "0"}});
    check_and_forget();

    script({fv::encode_gpu()});
    const std::string intra = trace_headers(parameters_of(Codec::H264, 176, 144, 1), "h264");
    expect_fields(intra, "Sequence Parameter Set",
                  {{"level_idc", "11"}, {"log2_max_frame_num_minus4", "0"}, {"max_num_ref_frames", "0"}});
}

TEST_F(ScriptedEncode, HevcParameterSetsCarryTheSessionsValues) {
    fv::FakePhysicalDevice device = fv::encode_gpu();
    device.codecs[1].picture_access_granularity = {8, 8};
    script({device});
    // The driver's CTB (RADV's 64) and transform blocks (4 to 32).
    const std::string trace = trace_headers(parameters_of(Codec::Hevc, 1920, 1080, 30), "hevc");
    // 1080p at 30: level 4 (general_level_idc 120).
    expect_fields(trace, "Video Parameter Set",
                  {{"vps_temporal_id_nesting_flag", "1"}, {"general_profile_idc", "1"}, {"general_tier_flag", "0"},
                   {"general_level_idc", "120"}, {"vps_max_dec_pic_buffering_minus1\\[0\\]", "1"}});
    expect_fields(trace, "Sequence Parameter Set",
                  {{"sps_temporal_id_nesting_flag", "1"}, {"chroma_format_idc", "1"},
                   {"pic_width_in_luma_samples", "1920"}, {"pic_height_in_luma_samples", "1080"},
                   {"conformance_window_flag", "0"}, {"log2_max_pic_order_cnt_lsb_minus4", "12"},
                   {"log2_min_luma_coding_block_size_minus3", "0"}, {"log2_diff_max_min_luma_coding_block_size", "3"},
                   {"log2_min_luma_transform_block_size_minus2", "0"},
                   {"log2_diff_max_min_luma_transform_block_size", "3"}, {"num_short_term_ref_pic_sets", "0"}});
    expect_fields(trace, "Picture Parameter Set",
                  {{"pps_pic_parameter_set_id", "0"}, {"pps_loop_filter_across_slices_enabled_flag", "1"},
                   {"init_qp_minus26", "0"}});
    check_and_forget();

    // A driver of CTB 32 and transform blocks 4 to 16 only.
    device.codecs[1].h265_ctb_sizes = VK_VIDEO_ENCODE_H265_CTB_SIZE_32_BIT_KHR;
    device.codecs[1].h265_transform_block_sizes = VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_4_BIT_KHR |
                                                  VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_8_BIT_KHR |
                                                  VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_16_BIT_KHR;
    script({device});
    expect_fields(trace_headers(parameters_of(Codec::Hevc, 1920, 1080, 30), "hevc"), "Sequence Parameter Set",
                  {{"log2_min_luma_coding_block_size_minus3", "0"}, {"log2_diff_max_min_luma_coding_block_size", "2"},
                   {"log2_min_luma_transform_block_size_minus2", "0"},
                   {"log2_diff_max_min_luma_transform_block_size", "2"}});
}

TEST_F(ScriptedEncode, Av1SequenceHeaderCarriesTheSessionsValues) {
    fv::FakePhysicalDevice device = fv::encode_gpu();
    device.codecs[2].picture_access_granularity = {8, 8};
    script({device});
    // A temporal unit begins with its delimiter in the raw format; packets in MP4 carry none.
    std::vector<std::uint8_t> stream{0x12, 0x00};
    const auto header = parameters_of(Codec::Av1, 1920, 1080, 30);
    stream.insert(stream.end(), header.begin(), header.end());
    const std::string trace = trace_headers(stream, "obu");
    expect_fields(trace, "Sequence Header",
                  {{"seq_profile", "0"}, {"seq_level_idx\\[0\\]", "8"}, {"frame_width_bits_minus_1", "10"},
                   {"frame_height_bits_minus_1", "10"}, {"max_frame_width_minus_1", "1919"},
                   {"max_frame_height_minus_1", "1079"}, {"enable_order_hint", "1"}, {"order_hint_bits_minus_1", "7"},
                   {"seq_choose_screen_content_tools", "1"}, {"seq_choose_integer_mv", "1"}, {"high_bitdepth", "0"},
                   {"color_description_present_flag", "0"}});
}

}  // namespace
}  // namespace tavrinel::encoder::vulkan
