// The scripted driver's rules on the meaning of the Std fields an encoder hands it, as the Vulkan
// specification (VK_KHR_video_encode_queue and its H.265 and AV1 extensions) and the drivers users
// have hold them; a broken rule is a violation. Each rule names where it comes from.

#include <algorithm>
#include <string>

#include "fakes/vulkan/fake_vulkan_objects.hpp"

namespace tavrinel::fakes::vulkan::objects {
namespace {

// The flag of a size among VkVideoEncodeH265CtbSizeFlagBitsKHR (16, 32, 64) or
// VkVideoEncodeH265TransformBlockSizeFlagBitsKHR (4 to 32): one bit per doubling from `smallest_log2`.
bool size_supported(VkFlags sizes, std::uint32_t log2_size, std::uint32_t smallest_log2) {
    return log2_size >= smallest_log2 && log2_size < smallest_log2 + 31 && (sizes & (1u << (log2_size - smallest_log2))) != 0;
}

// The CTB size of the SPS must be one of ctbSizes, and every transform block size from the SPS's
// smallest to its largest one of transformBlockSizes: the implementation encodes with those only
// (VkVideoEncodeH265CapabilitiesKHR; RADV radv_GetPhysicalDeviceVideoCapabilitiesKHR offers CTB 64
// alone, ANV anv_GetPhysicalDeviceVideoCapabilitiesKHR CTB 64, or 32 and 64). The sizes must also
// nest as H.265 7.4.3.2.1 asks (MinTbLog2SizeY < MinCbLog2SizeY, MaxTbLog2SizeY <= Min(CtbLog2SizeY, 5)).
void check_h265_sps_block_sizes(const char* command, const FakeCodecSupport& codec,
                                const StdVideoH265SequenceParameterSet& sps) {
    const std::uint32_t min_cb = sps.log2_min_luma_coding_block_size_minus3 + 3u;
    const std::uint32_t ctb = min_cb + sps.log2_diff_max_min_luma_coding_block_size;
    const std::uint32_t min_tb = sps.log2_min_luma_transform_block_size_minus2 + 2u;
    const std::uint32_t max_tb = min_tb + sps.log2_diff_max_min_luma_transform_block_size;
    if (!size_supported(codec.h265_ctb_sizes, ctb, 4)) {
        violation(command, "the H.265 SPS's CTB size (" + std::to_string(1u << ctb) +
                               ") is not among VkVideoEncodeH265CapabilitiesKHR::ctbSizes");
    }
    for (std::uint32_t tb = min_tb; tb <= max_tb && tb < 32; ++tb) {
        if (!size_supported(codec.h265_transform_block_sizes, tb, 2)) {
            violation(command, "the H.265 SPS allows transform blocks of " + std::to_string(1u << tb) +
                                   ", not among VkVideoEncodeH265CapabilitiesKHR::transformBlockSizes");
        }
    }
    if (min_tb >= min_cb || max_tb > std::min(ctb, 5u)) {
        violation(command, "the H.265 SPS's transform block sizes do not nest in its coding block sizes (H.265 7.4.3.2.1)");
    }
    if (sps.max_transform_hierarchy_depth_inter > ctb - min_tb || sps.max_transform_hierarchy_depth_intra > ctb - min_tb) {
        violation(command, "the H.265 SPS's transform hierarchy is deeper than CtbLog2SizeY - MinTbLog2SizeY");
    }
}

}  // namespace

void check_encode_parameter_rules(const char* command, const FakePhysicalDevice& device, std::uint32_t operation,
                                  const EncodeParameterSets& sets) {
    if (operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR && sets.has_sps) {
        check_h265_sps_block_sizes(command, *codec_support(device, operation), sets.h265_sps);
    }
}

void check_av1_encode_picture(const char* command, const StdVideoEncodeAV1PictureInfo& picture) {
    // ref_frame_idx[i] is f(3) in the uncompressed header (AV1 5.9.2, 6.8.2: 0 to NUM_REF_FRAMES - 1),
    // and drivers write what they are given as three bits (Mesa's AMD VCN encoder:
    // radeon_bs_code_fixed_bits(bs, av1->ref_frame_idx[i], 3)): -1 becomes reference 7.
    for (std::int8_t index : picture.ref_frame_idx) {
        if (index < 0 || index > 7) {
            violation(command, "an AV1 ref_frame_idx entry outside 0 to 7 (" + std::to_string(index) + ")");
            break;
        }
    }
    // The segmentation parameters exist only with segmentation_enabled (AV1 5.9.14), and the
    // Std picture names them only then (StdVideoEncodeAV1PictureInfo::pSegmentation).
    if ((picture.pSegmentation != nullptr) != (picture.flags.segmentation_enabled != 0)) {
        violation(command, "an AV1 picture's pSegmentation must be given exactly when segmentation_enabled is set");
    }
}

void check_encode_picture_extent(const char* command, const FakeCodecSupport& codec, const char* picture_name,
                                 const Picture& picture, VkExtent2D coded) {
    // A coded extent need not be a multiple of the granularity, but the driver reads the input and
    // writes the reconstructed picture in whole blocks of it: the image must hold the coded extent
    // rounded up (VkVideoEncodeCapabilitiesKHR::encodeInputPictureGranularity,
    // VkVideoCapabilitiesKHR::pictureAccessGranularity; RADV radv_enc_session_init aligns the
    // picture to 64 x 16 for HEVC).
    if (picture.image == nullptr) return;
    const VkExtent2D g = codec.picture_access_granularity;
    const auto round_up = [](std::uint32_t v, std::uint32_t a) { return a == 0 ? v : (v + a - 1) / a * a; };
    if (picture.image->info.extent.width < round_up(coded.width, g.width) ||
        picture.image->info.extent.height < round_up(coded.height, g.height)) {
        violation(command, std::string("the ") + picture_name + " picture's image does not cover its coded extent "
                                                                "rounded up to the driver's granularity");
    }
}

void check_rate_control_layer(const char* command, const FakeCodecSupport& codec, std::uint32_t mode,
                              const VkVideoEncodeRateControlLayerInfoKHR& layer) {
    if (layer.averageBitrate == 0 || layer.averageBitrate > codec.encode_max_bitrate) {
        violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-pLayers-08276: averageBitrate outside 1 to "
                           "VkVideoEncodeCapabilitiesKHR::maxBitrate");
    }
    if (layer.maxBitrate == 0 || layer.maxBitrate > codec.encode_max_bitrate) {
        violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-pLayers-08277: maxBitrate outside 1 to "
                           "VkVideoEncodeCapabilitiesKHR::maxBitrate");
    }
    if (mode == VK_VIDEO_ENCODE_RATE_CONTROL_MODE_VBR_BIT_KHR && layer.averageBitrate > layer.maxBitrate) {
        violation(command, "VUID-VkVideoEncodeRateControlInfoKHR-rateControlMode-08278: VBR with an average "
                           "bitrate above the maximum");
    }
    if (layer.frameRateNumerator == 0) {
        violation(command, "VUID-VkVideoEncodeRateControlLayerInfoKHR-frameRateNumerator-08350: frame rate numerator 0");
    }
    if (layer.frameRateDenominator == 0) {
        violation(command, "VUID-VkVideoEncodeRateControlLayerInfoKHR-frameRateDenominator-08351: frame rate "
                           "denominator 0");
    }
}

}  // namespace tavrinel::fakes::vulkan::objects
