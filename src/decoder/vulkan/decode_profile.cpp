/*
 * Turns a codec, and for H.264 the profile found in the stream, into the Vulkan structures that
 * describe the decode. A factory fixes the codec and the H.264 profile once; operation() and
 * build() then only read them, so one object can fill several chains with equal contents. build()
 * writes the codec's structure into the caller's chain first and links the general info to it
 * last.
 */
#include "decoder/vulkan/decode_profile.hpp"

#include "core/fault.hpp"

namespace tavrinel::decoder::vulkan {

DecodeProfile DecodeProfile::for_codec(Codec codec) {
    // The check matters later: operation() and build() treat whatever is neither H.264 nor HEVC as
    // AV1.
    TAV_CHECK(codec == Codec::H264 || codec == Codec::Hevc || codec == Codec::Av1);
    return DecodeProfile(codec);
}

DecodeProfile DecodeProfile::for_h264(std::uint8_t profile_idc, bool main_tools, bool high_tools) {
    DecodeProfile profile(Codec::H264);
    switch (profile_idc) {
        case 66: profile.h264_profile_ = STD_VIDEO_H264_PROFILE_IDC_BASELINE; break;
        case 77: profile.h264_profile_ = STD_VIDEO_H264_PROFILE_IDC_MAIN; break;
        default: profile.h264_profile_ = STD_VIDEO_H264_PROFILE_IDC_HIGH; break;
    }
    // The two flags can only raise what the switch chose: 66 with main_tools gives Main, 77 with
    // high_tools gives High, and 100 with main_tools stays High because that branch asks for
    // Baseline.
    if (high_tools) {
        profile.h264_profile_ = STD_VIDEO_H264_PROFILE_IDC_HIGH;
    } else if (main_tools && profile.h264_profile_ == STD_VIDEO_H264_PROFILE_IDC_BASELINE) {
        profile.h264_profile_ = STD_VIDEO_H264_PROFILE_IDC_MAIN;
    }
    return profile;
}

VkVideoCodecOperationFlagBitsKHR DecodeProfile::operation() const {
    switch (codec_) {
        case Codec::H264: return VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR;
        case Codec::Hevc: return VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR;
        default: return VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
    }
}

void DecodeProfile::build(VideoProfileChain& chain) const {
    const void* codec_structure = nullptr;
    switch (codec_) {
        case Codec::H264: {
            VkVideoDecodeH264ProfileInfoKHR h264{};
            h264.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR;
            h264.stdProfileIdc = h264_profile_;
            h264.pictureLayout = VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR;
            // The address taken is that of the variant's own copy; the local ends with this case,
            // while chain.info goes on pointing at the structure.
            codec_structure = &chain.codec.emplace<VkVideoDecodeH264ProfileInfoKHR>(h264);
            break;
        }
        case Codec::Hevc: {
            VkVideoDecodeH265ProfileInfoKHR hevc{};
            hevc.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_PROFILE_INFO_KHR;
            hevc.stdProfileIdc = STD_VIDEO_H265_PROFILE_IDC_MAIN;
            codec_structure = &chain.codec.emplace<VkVideoDecodeH265ProfileInfoKHR>(hevc);
            break;
        }
        default: {
            VkVideoDecodeAV1ProfileInfoKHR av1{};
            av1.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PROFILE_INFO_KHR;
            av1.stdProfile = STD_VIDEO_AV1_PROFILE_MAIN;
            av1.filmGrainSupport = VK_FALSE;
            codec_structure = &chain.codec.emplace<VkVideoDecodeAV1ProfileInfoKHR>(av1);
            break;
        }
    }
    chain.info = VkVideoProfileInfoKHR{};
    chain.info.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR;
    chain.info.pNext = codec_structure;
    chain.info.videoCodecOperation = operation();
    chain.info.chromaSubsampling = VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR;
    chain.info.lumaBitDepth = VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR;
    chain.info.chromaBitDepth = VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR;
}

}  // namespace tavrinel::decoder::vulkan
