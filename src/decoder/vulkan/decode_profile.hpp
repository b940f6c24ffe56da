#pragma once
// The Vulkan video profile a codec is decoded with: the codec's operation, 4:2:0, 8-bit luma and
// chroma, and the codec's own profile structure chained behind (H.264 progressive, Baseline unless
// the stream's SPS names Main or High; HEVC Main, AV1 Main without film grain). Every capability
// query, the session and the picture images of a session use the same one.

#include <cstdint>
#include <variant>

#include "core/codec.hpp"
#include "vulkan/vulkan_api.hpp"

namespace tavrinel::decoder::vulkan {

// A built profile: the info and its codec structure, chained; neither copied nor moved, since the
// chain points into it.
struct VideoProfileChain {
    VkVideoProfileInfoKHR info{};
    std::variant<VkVideoDecodeH264ProfileInfoKHR, VkVideoDecodeH265ProfileInfoKHR, VkVideoDecodeAV1ProfileInfoKHR> codec;

    VideoProfileChain() = default;
    VideoProfileChain(const VideoProfileChain&) = delete;
    VideoProfileChain& operator=(const VideoProfileChain&) = delete;
};

class DecodeProfile {
public:
    // H.264, HEVC or AV1; a fault for any other codec.
    static DecodeProfile for_codec(Codec codec);
    // H.264 with the profile a stream's SPS names (profile_idc): 66 Baseline, 77 Main, and High
    // for the rest, whose 8-bit 4:2:0 progressive streams a High decoder takes; raised to what
    // the PPS uses where the stream names too low a profile for it (CABAC or weighted prediction
    // need Main, the 8x8 transform High), since a session below a tool decodes it undefined.
    static DecodeProfile for_h264(std::uint8_t profile_idc, bool main_tools = false, bool high_tools = false);

    Codec codec() const { return codec_; }
    StdVideoH264ProfileIdc h264_profile() const { return h264_profile_; }
    VkVideoCodecOperationFlagBitsKHR operation() const;
    // Fills `chain` with this profile; `chain.info` is the head to hand to Vulkan.
    void build(VideoProfileChain& chain) const;

private:
    explicit DecodeProfile(Codec codec) : codec_(codec) {}
    Codec codec_;
    StdVideoH264ProfileIdc h264_profile_ = STD_VIDEO_H264_PROFILE_IDC_BASELINE;
};

}  // namespace tavrinel::decoder::vulkan
