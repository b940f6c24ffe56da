#include "fakes/vulkan/driver_profiles.hpp"

#include <utility>

namespace tavrinel::fakes::vulkan {
namespace {

constexpr VkVideoCodecOperationFlagsKHR kDecodeH264 = VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR;
constexpr VkVideoCodecOperationFlagsKHR kDecodeH265 = VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR;
constexpr VkVideoCodecOperationFlagsKHR kDecodeAv1 = VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
constexpr VkVideoCodecOperationFlagsKHR kEncodeH264 = VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR;
constexpr VkVideoCodecOperationFlagsKHR kEncodeH265 = VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR;
constexpr VkVideoCodecOperationFlagsKHR kEncodeAv1 = VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR;

constexpr VkImageUsageFlags kDecodeUsage = VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR |
                                           VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
constexpr VkImageUsageFlags kEncodeUsage = VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR |
                                           VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

constexpr VkMemoryPropertyFlags kDeviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kHostCoherent = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kHostCached = kHostCoherent | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

struct Extent {
    std::uint32_t width;
    std::uint32_t height;
};

// One codec's answer; what is not named keeps the script's default.
FakeCodecSupport codec(std::uint32_t operation, Extent granularity, Extent min_extent, Extent max_extent,
                       VkDeviceSize offset_alignment, VkDeviceSize size_alignment, std::uint32_t dpb_slots,
                       std::uint32_t active_references) {
    FakeCodecSupport c;
    c.operation = operation;
    c.picture_access_granularity = {granularity.width, granularity.height};
    c.min_coded_extent = {min_extent.width, min_extent.height};
    c.max_coded_extent = {max_extent.width, max_extent.height};
    c.bitstream_offset_alignment = offset_alignment;
    c.bitstream_size_alignment = size_alignment;
    c.max_dpb_slots = dpb_slots;
    c.max_active_reference_pictures = active_references;
    const bool encode = (operation & (kEncodeH264 | kEncodeH265 | kEncodeAv1)) != 0;
    c.format_usage = encode ? kEncodeUsage : kDecodeUsage;
    return c;
}

// The decode and encode extensions, VK_KHR_video_queue once (both lists carry it).
std::vector<std::string> extensions(bool av1_encode) {
    std::vector<std::string> list = all_video_decode_extensions();
    for (std::string& name : all_video_encode_extensions()) {
        if (name == "VK_KHR_video_queue" || (!av1_encode && name == "VK_KHR_video_encode_av1")) continue;
        list.push_back(std::move(name));
    }
    list.push_back("VK_KHR_synchronization2");
    return list;
}

}  // namespace

FakePhysicalDevice radv_profile() {
    FakePhysicalDevice d;
    d.name = "AMD Radeon RX 7900 XTX (RADV NAVI31)";
    // radv_physical_device.c, radv_get_physical_device_queue_family_properties: the general and
    // compute families, the video decode family (VIDEO_DECODE alone), the video encode family
    // (VIDEO_ENCODE alone), then the family of sparse binding alone (radv_sparse_queue_enabled);
    // the SDMA transfer family is listed only behind a debug option (radv_transfer_queue_enabled).
    d.queue_families = {
        {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 1, 0},
        {VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 4, 0},
        {VK_QUEUE_VIDEO_DECODE_BIT_KHR, 1, kDecodeH264 | kDecodeH265 | kDecodeAv1},
        {VK_QUEUE_VIDEO_ENCODE_BIT_KHR, 1, kEncodeH264 | kEncodeH265 | kEncodeAv1},
        {VK_QUEUE_SPARSE_BINDING_BIT, 1, 0},
    };
    // radv_video.c, radv_GetPhysicalDeviceVideoCapabilitiesKHR, VCN 4 (enc_hw_ver 4). Decode:
    // granularity 16x16 (VK_VIDEO_H264_MACROBLOCK_*), min 64x64 (AV1 16x16), bitstream alignments
    // 128, DPB_AND_OUTPUT_DISTINCT only (COINCIDE needs the dynamic DPB of radv_enable_tier3);
    // H.264 and HEVC 17 slots / 16 references, AV1 9 / 7 (RADV_VIDEO_*_MAX_DPB_SLOTS,
    // *_MAX_NUM_REF_FRAME); max extents as the kernel's VCN 4 video caps report them.
    FakeCodecSupport h264 = codec(kDecodeH264, {16, 16}, {64, 64}, {4096, 4096}, 128, 128, 17, 16);
    FakeCodecSupport h265 = codec(kDecodeH265, {16, 16}, {64, 64}, {8192, 4352}, 128, 128, 17, 16);
    FakeCodecSupport av1 = codec(kDecodeAv1, {16, 16}, {16, 16}, {8192, 4352}, 128, 128, 9, 7);
    for (FakeCodecSupport* c : {&h264, &h265, &av1}) {
        c->decode_flags = VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_DISTINCT_BIT_KHR;
    }
    // Encode (same function): bitstream offset alignment 256, size alignment 8; rate control
    // DISABLED | CBR | VBR up to 1 Gbit/s; 4 quality levels from VCN 4; feedback offset and bytes
    // written.
    // H.264: min 128x128, granularity 16x16, 17 slots, P L0 references 2 (enc_hw_ver >= 3).
    // HEVC: min 130x128, granularity 64x16 (VK_VIDEO_H265_CTU_MAX_WIDTH wide), CTB 64 only and
    // transform blocks 4 to 32 (the script's defaults), P L0 1.
    // AV1: codedPictureAlignment 64x16 as granularity, min 128x128, 9 slots, one single reference.
    FakeCodecSupport enc_h264 = codec(kEncodeH264, {16, 16}, {128, 128}, {4096, 2304}, 256, 8, 17, 2);
    enc_h264.encode_reference_count = 2;
    enc_h264.encode_max_level = STD_VIDEO_H264_LEVEL_IDC_5_2;
    FakeCodecSupport enc_h265 = codec(kEncodeH265, {64, 16}, {130, 128}, {4096, 2304}, 256, 8, 17, 1);
    enc_h265.encode_max_level = STD_VIDEO_H265_LEVEL_IDC_5_1;
    FakeCodecSupport enc_av1 = codec(kEncodeAv1, {64, 16}, {128, 128}, {4096, 2304}, 256, 8, 9, 7);
    enc_av1.encode_max_level = STD_VIDEO_AV1_LEVEL_6_0;
    for (FakeCodecSupport* c : {&enc_h264, &enc_h265, &enc_av1}) {
        c->rate_control_modes = VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR |
                                VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR |
                                VK_VIDEO_ENCODE_RATE_CONTROL_MODE_VBR_BIT_KHR;
        c->max_quality_levels = 4;
        c->encode_max_bitrate = 1000000000;
    }
    d.codecs = {h264, h265, av1, enc_h264, enc_h265, enc_av1};
    d.extensions = extensions(true);
    // radv_physical_device.c, radv_physical_device_init_mem_types on a discrete GPU: VRAM, GTT
    // write-combined, visible VRAM, GTT cached (the 32-bit and device-coherent variants left out).
    d.memory_types = {kDeviceLocal, kHostCoherent, kDeviceLocal | kHostCoherent, kHostCached};
    return d;
}

FakePhysicalDevice anv_profile() {
    FakePhysicalDevice d;
    d.name = "Intel(R) Arc(tm) A770 Graphics (DG2)";
    // anv_physical_device.c, anv_physical_device_init_queue_families: render, compute, the video
    // decode family (VIDEO_DECODE alone), then the blitter's TRANSFER family; the video encode
    // family (VIDEO_ENCODE alone) is put beside the decode family, where it is assumed to be.
    d.queue_families = {
        {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT | VK_QUEUE_SPARSE_BINDING_BIT, 1, 0},
        {VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 1, 0},
        {VK_QUEUE_VIDEO_DECODE_BIT_KHR, 2, kDecodeH264 | kDecodeH265 | kDecodeAv1},
        {VK_QUEUE_VIDEO_ENCODE_BIT_KHR, 2, kEncodeH264 | kEncodeH265},
        {VK_QUEUE_TRANSFER_BIT, 1, 0},
    };
    // anv_video.c, anv_GetPhysicalDeviceVideoCapabilitiesKHR: DPB_AND_OUTPUT_COINCIDE only;
    // bitstream offset alignment 32, size alignment 1; H.264 granularity and min 16x16
    // (ANV_MB_*), 17 slots / 16 references; HEVC granularity and min 64x64
    // (ANV_MAX_H265_CTB_SIZE), 16 slots / 8 references (ANV_VIDEO_H265_HCP_NUM_REF_FRAME); AV1
    // 16x16, 9 slots / 8 references (STD_VIDEO_AV1_NUM_REF_FRAMES); max 4096x4096.
    FakeCodecSupport h264 = codec(kDecodeH264, {16, 16}, {16, 16}, {4096, 4096}, 32, 1, 17, 16);
    FakeCodecSupport h265 = codec(kDecodeH265, {64, 64}, {64, 64}, {4096, 4096}, 32, 1, 16, 8);
    FakeCodecSupport av1 = codec(kDecodeAv1, {16, 16}, {16, 16}, {4096, 4096}, 32, 1, 9, 8);
    // Encode (same function): rate control DEFAULT | DISABLED (no CBR), one quality level.
    // H.264: granularity and min 16x16, offset 32 / size 4096, 16 slots, P L0 8, level 5.1.
    // HEVC: granularity and min 64x64, offset and size 4096, 16 slots, P L0 8, CTB 32 and 64,
    // transform blocks 4 to 32.
    // AV1 encode is refused on this generation (VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR).
    FakeCodecSupport enc_h264 = codec(kEncodeH264, {16, 16}, {16, 16}, {4096, 4096}, 32, 4096, 16, 16);
    enc_h264.encode_max_level = STD_VIDEO_H264_LEVEL_IDC_5_1;
    enc_h264.encode_reference_count = 8;
    FakeCodecSupport enc_h265 = codec(kEncodeH265, {64, 64}, {64, 64}, {4096, 4096}, 4096, 4096, 16, 16);
    enc_h265.encode_max_level = STD_VIDEO_H265_LEVEL_IDC_5_1;
    enc_h265.encode_reference_count = 8;
    enc_h265.h265_ctb_sizes = VK_VIDEO_ENCODE_H265_CTB_SIZE_32_BIT_KHR | VK_VIDEO_ENCODE_H265_CTB_SIZE_64_BIT_KHR;
    for (FakeCodecSupport* c : {&enc_h264, &enc_h265}) {
        c->rate_control_modes = VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DEFAULT_KHR |
                                VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR;
        c->max_quality_levels = 1;
    }
    d.codecs = {h264, h265, av1, enc_h264, enc_h265};
    d.extensions = extensions(false);
    d.av1_encode_feature = false;
    // i915/anv_device.c, anv_i915_physical_device_init_memory_types on a GPU with VRAM: local
    // memory, cached system memory, and the CPU-visible part of local memory.
    d.memory_types = {kDeviceLocal, kHostCached, kDeviceLocal | kHostCoherent};
    return d;
}

FakePhysicalDevice nvidia_profile() {
    FakePhysicalDevice d;
    d.name = "NVIDIA GeForce RTX 5090";
    // The queue families an RTX 5090 reports (a public table of real cards' reports in a
    // renderer's queue-selection tests, matching gpuinfo.org's): graphics, transfer, compute,
    // then decode and encode families that also take transfers, and one more transfer family.
    constexpr VkQueueFlags kCopy = VK_QUEUE_TRANSFER_BIT | VK_QUEUE_SPARSE_BINDING_BIT;
    d.queue_families = {
        {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | kCopy, 16, 0},
        {kCopy, 2, 0},
        {VK_QUEUE_COMPUTE_BIT | kCopy, 8, 0},
        {VK_QUEUE_VIDEO_DECODE_BIT_KHR | kCopy, 1, kDecodeH264 | kDecodeH265 | kDecodeAv1},
        {VK_QUEUE_VIDEO_ENCODE_BIT_KHR | kCopy, 1, kEncodeH264 | kEncodeH265 | kEncodeAv1},
        {kCopy, 1, 0},
    };
    // Decode: DPB_AND_OUTPUT_COINCIDE, which NVIDIA's public vk_video_samples decoder uses on its
    // own driver. The extents, granularity and alignments are not published: the script's
    // defaults (granularity 16x16, alignments 256, min 16x16) stand in, with the codecs' own
    // slot counts (H.264/HEVC 17 slots / 16 references, AV1 9 / 7, as the Vulkan spec's
    // codec chapters bound them).
    FakeCodecSupport h264 = codec(kDecodeH264, {16, 16}, {16, 16}, {4096, 4096}, 256, 256, 17, 16);
    FakeCodecSupport h265 = codec(kDecodeH265, {16, 16}, {16, 16}, {8192, 8192}, 256, 256, 17, 16);
    FakeCodecSupport av1 = codec(kDecodeAv1, {16, 16}, {16, 16}, {8192, 8192}, 256, 256, 9, 7);
    // Reference pictures in separate images as well as in layers of one (vk_video_samples pull
    // request 95: "On RTX 4060 the two modes are supported by the driver").
    for (FakeCodecSupport* decode : {&h264, &h265, &av1}) {
        decode->capability_flags = VK_VIDEO_CAPABILITY_SEPARATE_REFERENCE_IMAGES_BIT_KHR;
    }
    // Encode: the script's defaults, as nothing public gives the driver's values.
    FakeCodecSupport enc_h264 = codec(kEncodeH264, {16, 16}, {16, 16}, {4096, 4096}, 256, 256, 16, 2);
    FakeCodecSupport enc_h265 = codec(kEncodeH265, {16, 16}, {16, 16}, {8192, 8192}, 256, 256, 16, 2);
    FakeCodecSupport enc_av1 = codec(kEncodeAv1, {16, 16}, {16, 16}, {8192, 8192}, 256, 256, 16, 2);
    d.codecs = {h264, h265, av1, enc_h264, enc_h265, enc_av1};
    d.extensions = extensions(true);
    // The memory types gpuinfo.org lists for recent NVIDIA drivers: a type with no flags first,
    // device-local, host-visible coherent, host-cached and the resizable-BAR device-local
    // host-visible type.
    d.memory_types = {0, kDeviceLocal, kHostCoherent, kHostCached, kDeviceLocal | kHostCoherent};
    return d;
}

std::optional<FakePhysicalDevice> profile_by_name(std::string_view name) {
    if (name == "radv") return radv_profile();
    if (name == "anv") return anv_profile();
    if (name == "nvidia") return nvidia_profile();
    return std::nullopt;
}

std::vector<std::string> profile_names() { return {"radv", "anv", "nvidia"}; }

}  // namespace tavrinel::fakes::vulkan
