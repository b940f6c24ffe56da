// The scripted driver's rules for what a decode hands it beyond the structures' own valid usage:
// the meaning of the Std fields, as drivers read them and as the codec specifications bound them.
// Drivers do not check these; they decode wrongly or hang. Each rule names where it comes from.

#include <algorithm>
#include <string>

#include "fakes/vulkan/fake_vulkan_objects.hpp"

namespace tavrinel::fakes::vulkan::objects {
namespace {

// ---- H.264: the session's profile against the tools of the parameter sets ----

// The profiles in the order in which each takes the streams of the ones before it (H.264 Annex
// A.2.1 Baseline, A.2.2 Main, A.2.4 High, for the progressive 8-bit 4:2:0 streams decoded here).
int h264_profile_rank(std::uint32_t profile_idc) {
    switch (profile_idc) {
        case STD_VIDEO_H264_PROFILE_IDC_BASELINE: return 0;
        case STD_VIDEO_H264_PROFILE_IDC_MAIN: return 1;
        default: return 2;
    }
}

// A session decodes the streams of its profile (VkVideoDecodeH264ProfileInfoKHR::stdProfileIdc);
// a driver set up for Baseline is not set up for CABAC, weighted prediction or the 8x8 transform.
// H.264 A.2.1: Baseline streams have entropy_coding_mode_flag, weighted_pred_flag and
// weighted_bipred_idc 0; A.2.2: Main streams have transform_8x8_mode_flag 0 (a High tool, A.2.4).
void check_h264_profile(const char* command, std::uint32_t session_profile, const StdVideoH264SequenceParameterSet& sps,
                        const StdVideoH264PictureParameterSet& pps) {
    const int session = h264_profile_rank(session_profile);
    if (h264_profile_rank(sps.profile_idc) > session) {
        violation(command, "the SPS's profile_idc " + std::to_string(sps.profile_idc) +
                               " is beyond the session's H.264 profile " + std::to_string(session_profile));
    }
    if (session == 0 && (pps.flags.entropy_coding_mode_flag || pps.flags.weighted_pred_flag || pps.weighted_bipred_idc != 0)) {
        violation(command, "a Baseline H.264 session given CABAC or weighted prediction (H.264 A.2.1)");
    }
    if (session < 2 && pps.flags.transform_8x8_mode_flag) {
        violation(command, "the 8x8 transform in an H.264 session below High (H.264 A.2.2, A.2.4)");
    }
}

// VUID-vkCmdDecodeVideoKHR-StdVideoH264SequenceParameterSet-07154 and -07155: the SPS and PPS
// the picture names must be in the bound parameters; then the profile's rules.
void check_h264_picture(const char* command, const VideoSession& session, const SessionParameters& parameters,
                        const VkVideoDecodeInfoKHR& info) {
    const auto* h264 =
        find_in_chain<VkVideoDecodeH264PictureInfoKHR>(info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PICTURE_INFO_KHR);
    if (h264 == nullptr || h264->pStdPictureInfo == nullptr) return;
    const StdVideoDecodeH264PictureInfo& picture = *h264->pStdPictureInfo;
    const auto& sets = parameters.decode_sets;
    const auto sps = std::find_if(sets.h264_sps.begin(), sets.h264_sps.end(), [&](const auto& s) {
        return s.seq_parameter_set_id == picture.seq_parameter_set_id;
    });
    const auto pps = std::find_if(sets.h264_pps.begin(), sets.h264_pps.end(), [&](const auto& p) {
        return p.seq_parameter_set_id == picture.seq_parameter_set_id &&
               p.pic_parameter_set_id == picture.pic_parameter_set_id;
    });
    if (sps == sets.h264_sps.end() || pps == sets.h264_pps.end()) {
        violation(command, "VUID-vkCmdDecodeVideoKHR-StdVideoH264SequenceParameterSet-07154/07155: the picture's SPS "
                           "or PPS is not in the bound session parameters");
        return;
    }
    check_h264_profile(command, session.h264_profile_idc, *sps, *pps);
}

// ---- AV1 ----

// AV1 5.9.19 cdef_params: cdef_damping_minus_3 and cdef_bits f(2), each primary strength f(4),
// each secondary strength f(2). StdVideoAV1CDEF takes the coded values (FFmpeg's vulkan_av1.c
// copies the syntax elements as read); RADV (radv_video.c) packs `pri << 2 | (sec & 0x3)`, so a
// derived secondary strength of 4 reaches the hardware as 0.
void check_av1_cdef(const char* command, const StdVideoAV1CDEF& cdef) {
    if (cdef.cdef_damping_minus_3 > 3 || cdef.cdef_bits > 3) {
        violation(command, "AV1 cdef_damping_minus_3 or cdef_bits beyond its two coded bits");
        return;
    }
    for (std::uint32_t i = 0; i < (1u << cdef.cdef_bits); ++i) {
        if (cdef.cdef_y_pri_strength[i] > 15 || cdef.cdef_uv_pri_strength[i] > 15) {
            violation(command, "an AV1 CDEF primary strength beyond its four coded bits");
        }
        if (cdef.cdef_y_sec_strength[i] > 3 || cdef.cdef_uv_sec_strength[i] > 3) {
            violation(command, "an AV1 CDEF secondary strength beyond its two coded bits (the Std takes the coded "
                               "value, 0 to 3, not the derived 4)");
        }
    }
}

// The AV1 Std picture info carries no frame size: drivers decode at the coded extent of the
// output picture (FFmpeg's vulkan_decode.c hands the frame's own size). A frame without
// frame_size_override_flag has the sequence's size (AV1 5.9.5 frame_size: FrameWidth =
// max_frame_width_minus_1 + 1), odd or not.
void check_av1_picture(const char* command, const SessionParameters& parameters, const VkVideoDecodeInfoKHR& info) {
    const auto* av1 = find_in_chain<VkVideoDecodeAV1PictureInfoKHR>(info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PICTURE_INFO_KHR);
    if (av1 == nullptr || av1->pStdPictureInfo == nullptr) return;
    const StdVideoDecodeAV1PictureInfo& picture = *av1->pStdPictureInfo;
    if (picture.pCDEF != nullptr) check_av1_cdef(command, *picture.pCDEF);
    const auto& sequence = parameters.decode_sets.av1_sequence;
    if (!sequence || picture.flags.frame_size_override_flag) return;
    const VkExtent2D& e = info.dstPictureResource.codedExtent;
    if (e.width != std::uint32_t{sequence->max_frame_width_minus_1} + 1 ||
        e.height != std::uint32_t{sequence->max_frame_height_minus_1} + 1) {
        violation(command, "the AV1 frame's coded extent " + std::to_string(e.width) + "x" + std::to_string(e.height) +
                               " is not its size as coded " + std::to_string(sequence->max_frame_width_minus_1 + 1) +
                               "x" + std::to_string(sequence->max_frame_height_minus_1 + 1));
    }
}

// ---- Pictures ----

std::uint32_t round_up(std::uint32_t value, std::uint32_t granule) {
    return granule <= 1 ? value : (value + granule - 1) / granule * granule;
}

// A picture's image must be made for the session's video profile, the H.264 profile included.
// VkVideoCapabilitiesKHR::pictureAccessGranularity is "the granularity at which image access to
// video picture resources happen": a decode reads and writes whole granules, so the image must
// hold the coded area rounded up to them (Mesa's ANV reports 64 x 64 for HEVC and AV1 and sizes
// its accesses by it). The coded offset itself must be a multiple of the granularity
// (VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07144).
void check_picture_image(const char* command, const VideoSession& session, const VkVideoPictureResourceInfoKHR& r) {
    const ImageView* view = object<ImageView>(r.imageViewBinding);
    const VkExtent2D& g = session.picture_access_granularity;
    if (view == nullptr || r.codedOffset.x < 0 || r.codedOffset.y < 0) return;
    const auto x = static_cast<std::uint32_t>(r.codedOffset.x);
    const auto y = static_cast<std::uint32_t>(r.codedOffset.y);
    if ((g.width > 1 && x % g.width != 0) || (g.height > 1 && y % g.height != 0)) {
        violation(command, "VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07144: coded offset not a multiple of the granularity");
    }
    if (session.h264_profile_idc != view->image->h264_profile_idc) {
        violation(command, "the picture's image was made for another H.264 profile than the session's (a picture "
                           "resource must be made for the session's video profile)");
    }
    const VkExtent3D& image = view->image->info.extent;
    if (round_up(x + r.codedExtent.width, g.width) > image.width ||
        round_up(y + r.codedExtent.height, g.height) > image.height) {
        violation(command, "the picture's image does not hold its coded area rounded up to the picture-access "
                           "granularity " + std::to_string(g.width) + "x" + std::to_string(g.height));
    }
}

}  // namespace

void note_decode_profile(VideoSession& session, const VkVideoProfileInfoKHR& profile, const FakeCodecSupport& codec) {
    session.picture_access_granularity = codec.picture_access_granularity;
    if (const auto* h264 = find_in_chain<VkVideoDecodeH264ProfileInfoKHR>(
            profile.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR)) {
        session.h264_profile_idc = static_cast<std::uint32_t>(h264->stdProfileIdc);
    }
}

std::uint32_t h264_decode_profile_in_list(const void* chain) {
    const auto* list = find_in_chain<VkVideoProfileListInfoKHR>(chain, VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR);
    for (std::uint32_t i = 0; list != nullptr && i < list->profileCount; ++i) {
        if (const auto* h264 = find_in_chain<VkVideoDecodeH264ProfileInfoKHR>(
                list->pProfiles[i].pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR)) {
            return static_cast<std::uint32_t>(h264->stdProfileIdc);
        }
    }
    return 0;
}

void copy_decode_parameter_sets(const VkVideoSessionParametersCreateInfoKHR& info, DecodeParameterSets& sets) {
    if (const auto* h264 = find_in_chain<VkVideoDecodeH264SessionParametersCreateInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR);
        h264 != nullptr && h264->pParametersAddInfo != nullptr) {
        const auto& add = *h264->pParametersAddInfo;
        for (std::uint32_t i = 0; i < add.stdSPSCount; ++i) {
            StdVideoH264SequenceParameterSet sps = add.pStdSPSs[i];
            sps.pOffsetForRefFrame = nullptr;
            sps.pScalingLists = nullptr;
            sps.pSequenceParameterSetVui = nullptr;
            sets.h264_sps.push_back(sps);
        }
        for (std::uint32_t i = 0; i < add.stdPPSCount; ++i) {
            StdVideoH264PictureParameterSet pps = add.pStdPPSs[i];
            pps.pScalingLists = nullptr;
            sets.h264_pps.push_back(pps);
        }
    }
    if (const auto* av1 = find_in_chain<VkVideoDecodeAV1SessionParametersCreateInfoKHR>(
            info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR);
        av1 != nullptr && av1->pStdSequenceHeader != nullptr) {
        StdVideoAV1SequenceHeader header = *av1->pStdSequenceHeader;
        header.pColorConfig = nullptr;
        header.pTimingInfo = nullptr;
        sets.av1_sequence = header;
    }
}

void check_decode_std_rules(const char* command, const CommandBuffer& buffer, const VkVideoDecodeInfoKHR& info) {
    const VideoSession& session = *buffer.coding;
    if (info.dstPictureResource.imageViewBinding != VK_NULL_HANDLE) {
        check_picture_image(command, session, info.dstPictureResource);
    }
    if (buffer.coding_parameters == nullptr) {
        violation(command, "a decode of a codec with parameter sets without bound session parameters");
        return;
    }
    if (session.operation == VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR) {
        check_h264_picture(command, session, *buffer.coding_parameters, info);
    } else if (session.operation == VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR) {
        check_av1_picture(command, *buffer.coding_parameters, info);
    }
}

}  // namespace tavrinel::fakes::vulkan::objects
