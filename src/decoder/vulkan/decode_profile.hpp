#pragma once
// The Vulkan video profile a codec is decoded with: the codec's operation, 4:2:0, 8-bit luma and
// chroma, and the codec's own profile structure chained behind (H.264 Baseline progressive, HEVC
// Main, AV1 Main without film grain). Every capability query, the session and the picture images
// of a codec use it.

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

    Codec codec() const { return codec_; }
    VkVideoCodecOperationFlagBitsKHR operation() const;
    // Fills `chain` with this profile; `chain.info` is the head to hand to Vulkan.
    void build(VideoProfileChain& chain) const;

private:
    explicit DecodeProfile(Codec codec) : codec_(codec) {}
    Codec codec_;
};

}  // namespace tavrinel::decoder::vulkan
