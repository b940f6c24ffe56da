#pragma once
// The parameter sets in the Vulkan Video standard's form, as the session parameters carry them:
// filled from the records the header readers keep, for the one profile each codec is decoded
// with (8-bit 4:2:0 progressive, flat scaling, no VUI).

#include <cstdint>

#include "codec/av1/av1_sequence_header.hpp"
#include "codec/h264/vulkan_h264_pps.hpp"
#include "codec/h264/vulkan_h264_sps.hpp"
#include "codec/hevc/hevc_pps.hpp"
#include "codec/hevc/hevc_sps.hpp"
#include "vulkan/vulkan_api.hpp"

namespace tavrinel::decoder::vulkan {

// The standard's level for an H.264 level_idc: the first of the 19 levels 1.0 to 6.2 whose
// level_idc is at least the stream's (level 1b, level_idc 9, counts as 1.1), 6.2 above them.
StdVideoH264LevelIdc h264_level(std::uint8_t level_idc);
// The same for HEVC's general_level_idc (30 times the level): 93 is 3.1, 94 is 4.0, above 186 6.2.
StdVideoH265LevelIdc hevc_level(std::uint8_t general_level_idc);

StdVideoH264SequenceParameterSet build_h264_sps(const codec::h264::VulkanH264Sps& sps);
StdVideoH264PictureParameterSet build_h264_pps(const codec::h264::VulkanH264Pps& pps);

StdVideoH265ProfileTierLevel build_hevc_profile_tier_level(const codec::hevc::HevcSps& sps);
StdVideoH265DecPicBufMgr build_hevc_dec_pic_buf_mgr(const codec::hevc::HevcSps& sps);

// The HEVC parameter sets of a session: a VPS made from the SPS (none is parsed), the SPS and the
// PPS, pointing at the profile-tier-level and buffer records beside them. Neither copied nor
// moved, since the records point into it.
struct HevcStdParameters {
    StdVideoH265ProfileTierLevel profile_tier_level{};
    StdVideoH265DecPicBufMgr dec_pic_buf_mgr{};
    StdVideoH265VideoParameterSet vps{};
    StdVideoH265SequenceParameterSet sps{};
    StdVideoH265PictureParameterSet pps{};

    HevcStdParameters(const codec::hevc::HevcSps& sps, const codec::hevc::HevcPps& pps);
    HevcStdParameters(const HevcStdParameters&) = delete;
    HevcStdParameters& operator=(const HevcStdParameters&) = delete;
};

StdVideoAV1ColorConfig build_av1_color_config(const codec::av1::Av1SequenceHeader& header);

// The AV1 sequence header with its colour configuration and (zero) timing information; neither
// copied nor moved, since the header points into it.
struct Av1StdSequence {
    StdVideoAV1ColorConfig color_config{};
    StdVideoAV1TimingInfo timing_info{};
    StdVideoAV1SequenceHeader header{};

    explicit Av1StdSequence(const codec::av1::Av1SequenceHeader& header);
    Av1StdSequence(const Av1StdSequence&) = delete;
    Av1StdSequence& operator=(const Av1StdSequence&) = delete;
};

}  // namespace tavrinel::decoder::vulkan
