/*
 * Supplies the types, constants and function pointer types of Vulkan video encode when the system
 * header does not define VK_KHR_video_encode_queue, and checks them in either case. A caller reads
 * the capabilities, creates a feedback query pool, sets rate control through a coding control
 * command, records encode commands and then reads the queries to learn where the bitstream landed.
 * Session parameters are read back separately, through a device function. The fallback branch does
 * not define the extension macro itself, so that macro tells only what the system header offers.
 * The assertions after the branch see whichever declarations won, so a difference in layout or
 * value stops the build.
 */
#pragma once
// Vulkan Video encode, the part every codec shares: the VK_KHR_video_encode_queue extension (the
// encode capabilities, the encode command and its rate control, the feedback query and the
// read-back of session parameters).
// Declared where the system headers lack the final definitions, pinned either way (see
// vulkan_video_encode.hpp).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vulkan/vulkan.h>

#if defined(VK_ENABLE_BETA_EXTENSIONS) && VK_HEADER_VERSION < 274
#error "the provisional video encode declarations of older Vulkan headers have other layouts"
#endif

#if !defined(VK_KHR_video_encode_queue)

// Masks are plain 32-bit VkFlags, while the single bits get enums of their own below. No bits are
// declared here for VkVideoEncodeFlagsKHR and VkVideoEncodeRateControlFlagsKHR, so those fields
// stay 0.
typedef VkFlags VkVideoEncodeCapabilityFlagsKHR;
typedef VkFlags VkVideoEncodeRateControlModeFlagsKHR;
typedef VkFlags VkVideoEncodeFeedbackFlagsKHR;
typedef VkFlags VkVideoEncodeFlagsKHR;
typedef VkFlags VkVideoEncodeRateControlFlagsKHR;

// These values serve in two ways: combined as a mask in the capabilities' rateControlModes, and
// one at a time in the rate control info's rateControlMode. A mask of 6 offers CBR and VBR, so
// testing it against 2 or 4 succeeds and against 1 fails.
enum VkVideoEncodeRateControlModeFlagBitsKHR {
    // Zero has no bit to test, so a mask check against it can never succeed; compare for equality
    // instead. It leaves rate control to the implementation, which is different from DISABLED.
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DEFAULT_KHR = 0,
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR = 1,
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR = 2,
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_VBR_BIT_KHR = 4,
    // Widens the range of the enum so that a combination of bits can be cast to it; it is not a
    // mode to pass.
    VK_VIDEO_ENCODE_RATE_CONTROL_MODE_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

enum VkVideoEncodeCapabilityFlagBitsKHR {
    // Without this bit precedingExternallyEncodedBytes in the encode info has to be 0.
    VK_VIDEO_ENCODE_CAPABILITY_PRECEDING_EXTERNALLY_ENCODED_BYTES_BIT_KHR = 1,
    // Tells whether a destination range that is too small is reported as such in the query's
    // status. Where it is missing, size the range generously, since an overflow cannot be told
    // apart by that status.
    VK_VIDEO_ENCODE_CAPABILITY_INSUFFICIENT_BITSTREAM_BUFFER_RANGE_DETECTION_BIT_KHR = 2,
    VK_VIDEO_ENCODE_CAPABILITY_QUANTIZATION_DELTA_MAP_BIT_KHR = 4,
    VK_VIDEO_ENCODE_CAPABILITY_EMPHASIS_MAP_BIT_KHR = 8,
    VK_VIDEO_ENCODE_CAPABILITY_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// The bits chosen at pool creation also fix the layout of the query's results: one value for each
// requested bit, from the lowest bit up. With a mask of 3 the first value is the buffer offset and
// the second the bytes written; adding 4 puts the overrides value third. Any change of the mask
// must therefore be matched where the results are read.
enum VkVideoEncodeFeedbackFlagBitsKHR {
    // Counted from the encode info's dstBufferOffset, not from the start of the buffer. With
    // dstBufferOffset 4096, a reported offset of 0 and 1500 bytes written, the data fills bytes
    // 4096 to 5595.
    VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR = 1,
    VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BYTES_WRITTEN_BIT_KHR = 2,
    VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_HAS_OVERRIDES_BIT_KHR = 4,
    VK_VIDEO_ENCODE_FEEDBACK_AVERAGE_QUANTIZATION_BIT_KHR = 8,
    VK_VIDEO_ENCODE_FEEDBACK_MIN_QUANTIZATION_BIT_KHR = 16,
    VK_VIDEO_ENCODE_FEEDBACK_MAX_QUANTIZATION_BIT_KHR = 32,
    VK_VIDEO_ENCODE_FEEDBACK_INTRA_PIXELS_BIT_KHR = 64,
    VK_VIDEO_ENCODE_FEEDBACK_INTER_PIXELS_BIT_KHR = 128,
    VK_VIDEO_ENCODE_FEEDBACK_SKIPPED_PIXELS_BIT_KHR = 256,
    VK_VIDEO_ENCODE_FEEDBACK_PICTURE_PARTITION_COUNT_BIT_KHR = 512,
    VK_VIDEO_ENCODE_FEEDBACK_FLAG_BITS_K_H_R_MAX_ENUM = 0x7FFFFFFF,
};

// A C++ enum cannot gain enumerators after its definition, so values belonging to the system
// header's enums are typed constants made by a cast. The cast is a constant expression because
// those enums already span the 32-bit values used here. The number follows Vulkan's rule for
// extensions, 1000000000 + (extension number - 1) * 1000 + offset: extension 300 and offset 0 give
// 1000299000.
inline constexpr VkQueryType VK_QUERY_TYPE_VIDEO_ENCODE_FEEDBACK_KHR =
    static_cast<VkQueryType>(1000299000);
// Errors use the same numbering with the sign turned, so this is negative like the other Vulkan
// errors and a check for a result below 0 catches it.
inline constexpr VkResult VK_ERROR_INVALID_VIDEO_STD_PARAMETERS_KHR =
    static_cast<VkResult>(-1000299000);
// The usage bits are single powers of two: 8192 is bit 13, and source and DPB follow as bits 14
// and 15.
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_DST_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(8192);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(16384);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(32768);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(33554432);
inline constexpr VkImageUsageFlagBits VK_IMAGE_USAGE_VIDEO_ENCODE_EMPHASIS_MAP_BIT_KHR =
    static_cast<VkImageUsageFlagBits>(67108864);
inline constexpr VkQueueFlagBits VK_QUEUE_VIDEO_ENCODE_BIT_KHR =
    static_cast<VkQueueFlagBits>(64);
// This has the same number, 32768, as the image usage bit for the DPB. Both convert silently to
// VkFlags, so the compiler will not notice an image bit put into a buffer's usage mask.
inline constexpr VkBufferUsageFlagBits VK_BUFFER_USAGE_VIDEO_ENCODE_DST_BIT_KHR =
    static_cast<VkBufferUsageFlagBits>(32768);
inline constexpr VkBufferUsageFlagBits VK_BUFFER_USAGE_VIDEO_ENCODE_SRC_BIT_KHR =
    static_cast<VkBufferUsageFlagBits>(65536);
// The session creation bits here are 2, 8 and 16; they are not consecutive, so do not derive one
// from another by shifting.
inline constexpr VkVideoSessionCreateFlagBitsKHR VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_PARAMETER_OPTIMIZATIONS_BIT_KHR =
    static_cast<VkVideoSessionCreateFlagBitsKHR>(2);
inline constexpr VkVideoSessionCreateFlagBitsKHR VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR =
    static_cast<VkVideoSessionCreateFlagBitsKHR>(8);
inline constexpr VkVideoSessionCreateFlagBitsKHR VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_EMPHASIS_MAP_BIT_KHR =
    static_cast<VkVideoSessionCreateFlagBitsKHR>(16);
// Says that a coding control command carries a rate control info in its pNext chain; the structure
// and this bit have to be given together.
inline constexpr VkVideoCodingControlFlagBitsKHR VK_VIDEO_CODING_CONTROL_ENCODE_RATE_CONTROL_BIT_KHR =
    static_cast<VkVideoCodingControlFlagBitsKHR>(2);
inline constexpr VkVideoCodingControlFlagBitsKHR VK_VIDEO_CODING_CONTROL_ENCODE_QUALITY_LEVEL_BIT_KHR =
    static_cast<VkVideoCodingControlFlagBitsKHR>(4);
// Each structure's sType must hold its own constant, since the driver recognises chained
// structures by it alone. The offsets do not follow the order of declaration: the capabilities end
// in 003, the encode info in 000 and the query pool info in 005.
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_CAPABILITIES_KHR =
    static_cast<VkStructureType>(1000299003);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_INFO_KHR =
    static_cast<VkStructureType>(1000299000);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_INFO_KHR =
    static_cast<VkStructureType>(1000299001);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_LAYER_INFO_KHR =
    static_cast<VkStructureType>(1000299002);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_GET_INFO_KHR =
    static_cast<VkStructureType>(1000299009);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_FEEDBACK_INFO_KHR =
    static_cast<VkStructureType>(1000299010);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_QUERY_POOL_VIDEO_ENCODE_FEEDBACK_CREATE_INFO_KHR =
    static_cast<VkStructureType>(1000299005);
// Layouts are numbered in their own enum, so sharing 1000299000 with the encode info's sType and
// the feedback query type is no conflict.
inline constexpr VkImageLayout VK_IMAGE_LAYOUT_VIDEO_ENCODE_DST_KHR = static_cast<VkImageLayout>(1000299000);
inline constexpr VkImageLayout VK_IMAGE_LAYOUT_VIDEO_ENCODE_SRC_KHR = static_cast<VkImageLayout>(1000299001);
inline constexpr VkImageLayout VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR = static_cast<VkImageLayout>(1000299002);
// Stage and access bits of the second synchronization interface are 64 bits wide. The stage is bit
// 27, but the accesses are bits 37 and 38, which would be lost in a 32-bit VkFlags.
inline constexpr VkFlags64 VK_PIPELINE_STAGE_2_VIDEO_ENCODE_BIT_KHR = 134217728ULL;
inline constexpr VkFlags64 VK_ACCESS_2_VIDEO_ENCODE_READ_BIT_KHR = 137438953472ULL;
inline constexpr VkFlags64 VK_ACCESS_2_VIDEO_ENCODE_WRITE_BIT_KHR = 274877906944ULL;
inline constexpr uint32_t VK_KHR_VIDEO_ENCODE_QUEUE_SPEC_VERSION = 12;
inline constexpr char VK_KHR_VIDEO_ENCODE_QUEUE_EXTENSION_NAME[] = "VK_KHR_video_encode_queue";

// Filled by the driver when chained to the general video capabilities, hence the pNext that is not
// const; sType has to be set before the query. The limits in it bound the structures below:
// layerCount by maxRateControlLayers, bitrates by maxBitrate, and the feedback mask by
// supportedEncodeFeedbackFlags.
struct VkVideoEncodeCapabilitiesKHR {
    VkStructureType sType;
    void* pNext;
    VkVideoEncodeCapabilityFlagsKHR flags;
    VkVideoEncodeRateControlModeFlagsKHR rateControlModes;
    uint32_t maxRateControlLayers;
    uint64_t maxBitrate;
    // A count, not the highest level: 3 means that levels 0, 1 and 2 can be chosen.
    uint32_t maxQualityLevels;
    VkExtent2D encodeInputPictureGranularity;
    VkVideoEncodeFeedbackFlagsKHR supportedEncodeFeedbackFlags;
};

// Describes one encode operation: the picture to read, the buffer range to write and the reference
// pictures to use. The codec's own picture info travels in the pNext chain.
struct VkVideoEncodeInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoEncodeFlagsKHR flags;
    VkBuffer dstBuffer;
    // Offset and range must meet the bitstream alignments that the general video capabilities
    // report. The range limits what may be written; the size really used comes from the feedback
    // query.
    VkDeviceSize dstBufferOffset;
    VkDeviceSize dstBufferRange;
    VkVideoPictureResourceInfoKHR srcPictureResource;
    // The slot that receives the reconstructed picture, kept apart from pReferenceSlots, which
    // lists the slots that are read.
    const VkVideoReferenceSlotInfoKHR* pSetupReferenceSlot;
    uint32_t referenceSlotCount;
    const VkVideoReferenceSlotInfoKHR* pReferenceSlots;
    uint32_t precedingExternallyEncodedBytes;
};

// The frame rate is a fraction, so 30000 over 1001 states 29.97 frames a second exactly; neither
// part may be 0. At an average of 6000000 bits a second and 60 over 1, a frame has 100000 bits on
// average. CBR needs averageBitrate equal to maxBitrate, while VBR allows a higher maximum.
struct VkVideoEncodeRateControlLayerInfoKHR {
    VkStructureType sType;
    const void* pNext;
    uint64_t averageBitrate;
    uint64_t maxBitrate;
    uint32_t frameRateNumerator;
    uint32_t frameRateDenominator;
};

// DEFAULT and DISABLED take no layers, while CBR and VBR need at least one. The structure only
// points to pLayers, so the array must stay alive until the command taking it has been recorded.
struct VkVideoEncodeRateControlInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoEncodeRateControlFlagsKHR flags;
    VkVideoEncodeRateControlModeFlagBitsKHR rateControlMode;
    uint32_t layerCount;
    const VkVideoEncodeRateControlLayerInfoKHR* pLayers;
    // Measured in time, not bytes: 1000 ms at 6000000 bits a second stands for 6000000 bits. The
    // initial fill below must not exceed it.
    uint32_t virtualBufferSizeInMs;
    uint32_t initialVirtualBufferSizeInMs;
};

struct VkVideoEncodeSessionParametersGetInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoSessionParametersKHR videoSessionParameters;
};

// Output of the read-back. A nonzero hasOverrides says that the implementation changed the given
// parameters, so the stream must carry the headers read back and not ones written from the
// application's own values.
struct VkVideoEncodeSessionParametersFeedbackInfoKHR {
    VkStructureType sType;
    void* pNext;
    VkBool32 hasOverrides;
};

// Goes into the pNext chain of the query pool's creation info, together with the video profile the
// queries are used with.
struct VkQueryPoolVideoEncodeFeedbackCreateInfoKHR {
    VkStructureType sType;
    const void* pNext;
    VkVideoEncodeFeedbackFlagsKHR encodeFeedbackFlags;
};

// Only pointer types are declared, no prototypes, so the entry points have to be fetched from the
// device at run time. VKAPI_PTR keeps the calling convention right on Windows. The encode command
// belongs between the commands that begin and end video coding.
typedef void(VKAPI_PTR* PFN_vkCmdEncodeVideoKHR)(VkCommandBuffer commandBuffer,
    const VkVideoEncodeInfoKHR* pEncodeInfo);
// Called twice: with pData null it stores the needed size in pDataSize, then with a buffer of that
// size it writes the encoded parameters. A buffer that is too small gives VK_INCOMPLETE, which is
// not a negative error code.
typedef VkResult(VKAPI_PTR* PFN_vkGetEncodedVideoSessionParametersKHR)(VkDevice device,
    const VkVideoEncodeSessionParametersGetInfoKHR* pVideoSessionParametersInfo,
    VkVideoEncodeSessionParametersFeedbackInfoKHR* pFeedbackInfo, size_t* pDataSize, void* pData);

#endif  // !defined(VK_KHR_video_encode_queue)

// The layout of the Khronos headers, Windows x64 and Linux x86_64 alike.
static_assert(sizeof(VkVideoEncodeCapabilitiesKHR) == 56);
// The figures assume 8-byte pointers and handles, so a 32-bit build stops here.
static_assert(alignof(VkVideoEncodeCapabilitiesKHR) == 8);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, rateControlModes) == 20);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, maxRateControlLayers) == 24);
// The 64-bit bitrate needs 8-byte alignment, so 4 bytes of padding follow maxRateControlLayers,
// which ends at 28.
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, maxBitrate) == 32);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, maxQualityLevels) == 40);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, encodeInputPictureGranularity) == 44);
static_assert(offsetof(VkVideoEncodeCapabilitiesKHR, supportedEncodeFeedbackFlags) == 52);
static_assert(sizeof(VkVideoEncodeInfoKHR) == 128);
static_assert(alignof(VkVideoEncodeInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeInfoKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeInfoKHR, dstBuffer) == 24);
static_assert(offsetof(VkVideoEncodeInfoKHR, dstBufferOffset) == 32);
static_assert(offsetof(VkVideoEncodeInfoKHR, dstBufferRange) == 40);
static_assert(offsetof(VkVideoEncodeInfoKHR, srcPictureResource) == 48);
// The picture resource is embedded by value and takes 48 bytes, from 48 to 96, so this also pins
// the size of a structure from the system header.
static_assert(offsetof(VkVideoEncodeInfoKHR, pSetupReferenceSlot) == 96);
static_assert(offsetof(VkVideoEncodeInfoKHR, referenceSlotCount) == 104);
static_assert(offsetof(VkVideoEncodeInfoKHR, pReferenceSlots) == 112);
static_assert(offsetof(VkVideoEncodeInfoKHR, precedingExternallyEncodedBytes) == 120);
static_assert(sizeof(VkVideoEncodeRateControlLayerInfoKHR) == 40);
static_assert(alignof(VkVideoEncodeRateControlLayerInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, averageBitrate) == 16);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, maxBitrate) == 24);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, frameRateNumerator) == 32);
static_assert(offsetof(VkVideoEncodeRateControlLayerInfoKHR, frameRateDenominator) == 36);
static_assert(sizeof(VkVideoEncodeRateControlInfoKHR) == 48);
static_assert(alignof(VkVideoEncodeRateControlInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, flags) == 16);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, rateControlMode) == 20);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, layerCount) == 24);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, pLayers) == 32);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, virtualBufferSizeInMs) == 40);
static_assert(offsetof(VkVideoEncodeRateControlInfoKHR, initialVirtualBufferSizeInMs) == 44);
static_assert(sizeof(VkVideoEncodeSessionParametersGetInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeSessionParametersGetInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeSessionParametersGetInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeSessionParametersGetInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeSessionParametersGetInfoKHR, videoSessionParameters) == 16);
static_assert(sizeof(VkVideoEncodeSessionParametersFeedbackInfoKHR) == 24);
static_assert(alignof(VkVideoEncodeSessionParametersFeedbackInfoKHR) == 8);
static_assert(offsetof(VkVideoEncodeSessionParametersFeedbackInfoKHR, sType) == 0);
static_assert(offsetof(VkVideoEncodeSessionParametersFeedbackInfoKHR, pNext) == 8);
static_assert(offsetof(VkVideoEncodeSessionParametersFeedbackInfoKHR, hasOverrides) == 16);
static_assert(sizeof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR) == 24);
static_assert(alignof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR) == 8);
static_assert(offsetof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR, sType) == 0);
static_assert(offsetof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR, pNext) == 8);
static_assert(offsetof(VkQueryPoolVideoEncodeFeedbackCreateInfoKHR, encodeFeedbackFlags) == 16);
static_assert(VK_QUERY_TYPE_VIDEO_ENCODE_FEEDBACK_KHR == 1000299000);
static_assert(VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DEFAULT_KHR == 0);
static_assert(VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_RATE_CONTROL_MODE_VBR_BIT_KHR == 4);
static_assert(VK_ERROR_INVALID_VIDEO_STD_PARAMETERS_KHR == -1000299000);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_DST_BIT_KHR == 8192);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR == 16384);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR == 32768);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR == 33554432);
static_assert(VK_IMAGE_USAGE_VIDEO_ENCODE_EMPHASIS_MAP_BIT_KHR == 67108864);
static_assert(VK_QUEUE_VIDEO_ENCODE_BIT_KHR == 64);
static_assert(VK_BUFFER_USAGE_VIDEO_ENCODE_DST_BIT_KHR == 32768);
static_assert(VK_BUFFER_USAGE_VIDEO_ENCODE_SRC_BIT_KHR == 65536);
static_assert(VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_PARAMETER_OPTIMIZATIONS_BIT_KHR == 2);
static_assert(VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR == 8);
static_assert(VK_VIDEO_SESSION_CREATE_ALLOW_ENCODE_EMPHASIS_MAP_BIT_KHR == 16);
static_assert(VK_VIDEO_CODING_CONTROL_ENCODE_RATE_CONTROL_BIT_KHR == 2);
static_assert(VK_VIDEO_CODING_CONTROL_ENCODE_QUALITY_LEVEL_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_CAPABILITY_PRECEDING_EXTERNALLY_ENCODED_BYTES_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_CAPABILITY_INSUFFICIENT_BITSTREAM_BUFFER_RANGE_DETECTION_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_CAPABILITY_QUANTIZATION_DELTA_MAP_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_CAPABILITY_EMPHASIS_MAP_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR == 1);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BYTES_WRITTEN_BIT_KHR == 2);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_HAS_OVERRIDES_BIT_KHR == 4);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_AVERAGE_QUANTIZATION_BIT_KHR == 8);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_MIN_QUANTIZATION_BIT_KHR == 16);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_MAX_QUANTIZATION_BIT_KHR == 32);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_INTRA_PIXELS_BIT_KHR == 64);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_INTER_PIXELS_BIT_KHR == 128);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_SKIPPED_PIXELS_BIT_KHR == 256);
static_assert(VK_VIDEO_ENCODE_FEEDBACK_PICTURE_PARTITION_COUNT_BIT_KHR == 512);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_CAPABILITIES_KHR == 1000299003);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_INFO_KHR == 1000299000);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_INFO_KHR == 1000299001);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_LAYER_INFO_KHR == 1000299002);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_GET_INFO_KHR == 1000299009);
static_assert(VK_STRUCTURE_TYPE_VIDEO_ENCODE_SESSION_PARAMETERS_FEEDBACK_INFO_KHR == 1000299010);
static_assert(VK_STRUCTURE_TYPE_QUERY_POOL_VIDEO_ENCODE_FEEDBACK_CREATE_INFO_KHR == 1000299005);
static_assert(VK_IMAGE_LAYOUT_VIDEO_ENCODE_DST_KHR == 1000299000);
static_assert(VK_IMAGE_LAYOUT_VIDEO_ENCODE_SRC_KHR == 1000299001);
static_assert(VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR == 1000299002);
static_assert(VK_PIPELINE_STAGE_2_VIDEO_ENCODE_BIT_KHR == 134217728ULL);
static_assert(VK_ACCESS_2_VIDEO_ENCODE_READ_BIT_KHR == 137438953472ULL);
static_assert(VK_ACCESS_2_VIDEO_ENCODE_WRITE_BIT_KHR == 274877906944ULL);
// An exact match, so a system header with another revision of the extension fails the build until
// this number and the declarations have been compared with it.
static_assert(VK_KHR_VIDEO_ENCODE_QUEUE_SPEC_VERSION == 12);
// Compared as string_view because == on two character arrays would compare addresses, not text.
static_assert(std::string_view(VK_KHR_VIDEO_ENCODE_QUEUE_EXTENSION_NAME) == "VK_KHR_video_encode_queue");
