#pragma once
// A scripted Vulkan video driver for the tests: a real installable client driver (ICD) that the
// system's Vulkan loader loads through a driver manifest, so that the Khronos validation layer can
// sit between the code under test and it. The driver lives in its own shared library; the test
// program links the same library, so the script below and the driver share one state.
//
// The test scripts the machine (physical devices, their queue families with the video codec
// operations they offer, the decode capabilities and picture formats of each codec), names calls
// to fail with a VkResult, and reads back every call with the structures it carried. Where a
// caller breaks a valid-usage rule of the Vulkan specification that the validation layer of this
// Debian release does not check (AV1 decode, which it does not know, and a few video rules), the
// driver records a violation; tests assert that none was recorded.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

// VK_KHR_video_decode_av1 and the final video encode extensions, which the Debian headers
// predate, pinned to the registry's values.
#include "platform/decl/vulkan_video_av1.hpp"
#include "platform/decl/vulkan_video_encode.hpp"

namespace tavrinel::fakes::vulkan {

struct FakeQueueFamily {
    VkQueueFlags flags = 0;
    std::uint32_t queue_count = 1;
    VkVideoCodecOperationFlagsKHR video_operations = 0;
};

// What the driver answers for one decode or encode operation (one codec).
struct FakeCodecSupport {
    std::uint32_t operation = VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR;
    VkVideoDecodeCapabilityFlagsKHR decode_flags = VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_COINCIDE_BIT_KHR;
    VkExtent2D min_coded_extent{16, 16};
    VkExtent2D max_coded_extent{4096, 4096};
    VkExtent2D picture_access_granularity{16, 16};
    VkDeviceSize bitstream_offset_alignment = 256;
    VkDeviceSize bitstream_size_alignment = 256;
    std::uint32_t max_dpb_slots = 17;
    std::uint32_t max_active_reference_pictures = 16;
    // Picture formats, in the order the driver lists them; each entry reports the create flags,
    // tiling and usage below, and is listed only for a requested usage within that usage.
    std::vector<VkFormat> formats{VK_FORMAT_G8_B8R8_2PLANE_420_UNORM};
    VkImageCreateFlags format_create_flags =
        VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT | VK_IMAGE_CREATE_EXTENDED_USAGE_BIT | VK_IMAGE_CREATE_ALIAS_BIT;
    VkImageTiling format_tiling = VK_IMAGE_TILING_OPTIMAL;
    VkImageUsageFlags format_usage = VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR | VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR |
                                     VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Encode operations only: the highest level (the codec's StdVideo level enumeration), the
    // references a P picture (AV1: a single-reference frame) may use, the rate-control modes,
    // quality levels and feedback the driver offers.
    std::uint32_t encode_max_level = 12;
    std::uint32_t encode_reference_count = 1;
    VkVideoEncodeRateControlModeFlagsKHR rate_control_modes =
        VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR | VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR;
    std::uint32_t max_quality_levels = 1;
    VkVideoEncodeFeedbackFlagsKHR feedback_flags =
        VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR | VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BYTES_WRITTEN_BIT_KHR;
    // VkVideoEncodeCapabilitiesKHR::maxBitrate.
    std::uint64_t encode_max_bitrate = 100000000;
    // H.265 encode: the CTB and transform block sizes, RADV's (radv_GetPhysicalDeviceVideoCapabilitiesKHR:
    // CTB 64 only, transform blocks 4 to 32).
    VkVideoEncodeH265CtbSizeFlagsKHR h265_ctb_sizes = VK_VIDEO_ENCODE_H265_CTB_SIZE_64_BIT_KHR;
    VkVideoEncodeH265TransformBlockSizeFlagsKHR h265_transform_block_sizes =
        VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_4_BIT_KHR | VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_8_BIT_KHR |
        VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_16_BIT_KHR | VK_VIDEO_ENCODE_H265_TRANSFORM_BLOCK_SIZE_32_BIT_KHR;
};

// One memory binding of a video session, as vkGetVideoSessionMemoryRequirementsKHR reports it.
struct FakeSessionMemory {
    std::uint32_t bind_index = 0;
    VkDeviceSize size = 0;
    std::uint32_t memory_type_bits = ~0u;
};

struct FakePhysicalDevice {
    std::string name = "Scripted Video GPU";
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    std::uint32_t api_version = VK_API_VERSION_1_3;
    bool synchronization2 = true;
    // VkPhysicalDeviceVideoEncodeAV1FeaturesKHR::videoEncodeAV1.
    bool av1_encode_feature = true;
    std::vector<FakeQueueFamily> queue_families;
    std::vector<FakeCodecSupport> codecs;
    std::vector<std::string> extensions;
    // The memory types in index order (each on a heap of its own), and which of them images,
    // buffers and video sessions may use (cut to the types that exist).
    std::vector<VkMemoryPropertyFlags> memory_types{
        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT};
    std::uint32_t image_memory_type_bits = ~0u;
    std::uint32_t buffer_memory_type_bits = ~0u;
    std::vector<FakeSessionMemory> session_memory{{0, 65536, ~0u}, {1, 4096, ~0u}};
};

// A device with one graphics + compute + transfer family (0) and one decode family (1) that
// offers H.264 and HEVC decode, and every video decode extension.
FakePhysicalDevice video_gpu(std::string name = "Scripted Video GPU");
// The five video decode extensions, as a device that offers them all lists them.
std::vector<std::string> all_video_decode_extensions();

// A device with one graphics + compute + transfer family (0) and one family (1) that encodes
// H.264, HEVC and AV1 and also copies, with every video encode extension.
FakePhysicalDevice encode_gpu(std::string name = "Scripted Encode GPU");
// The five video encode extensions, as a device that offers them all lists them.
std::vector<std::string> all_video_encode_extensions();

// What one encode writes and what its feedback query reports: a payload of `payload_size` bytes
// (fake_encoded_payload), and the query's bytes written (the payload size unless scripted), offset
// and status (VkQueryResultStatusKHR: 1 complete, 0 not ready, negative an error).
struct FakeEncodeResult {
    std::uint32_t payload_size = 1000;
    std::optional<std::uint32_t> reported_bytes;
    std::uint32_t reported_offset = 0;
    std::int32_t status = 1;
};

// The bitstream the driver writes for an encode, `size` bytes: for H.264 and HEVC a slice NAL unit
// after a start code whose header begins as a parser expects (picture type, parameter set 0),
// for AV1 padding OBUs; the rest counts from the encode's index.
std::vector<std::uint8_t> fake_encoded_payload(std::uint32_t operation, bool key, std::uint32_t encode_index,
                                               std::uint32_t size);

// The byte a decode writes at (x, y) of a plane (0 luma, 1 interleaved chroma, x counting bytes)
// of the picture decoded into DPB slot `slot` whose order (H.264 PicOrderCnt, HEVC
// PicOrderCntVal, AV1 OrderHint) is `order`: a copy of the picture back into memory can be
// checked byte for byte.
std::uint8_t fake_decoded_sample(std::uint32_t slot, std::int64_t order, std::uint32_t plane, std::uint32_t x,
                                 std::uint32_t y);

// One call as the driver saw it. Which structure and value lists a call records is written beside
// its command in the driver; `chains` holds the sType chain of each structure argument.
struct RecordedCall {
    std::string name;
    std::vector<std::vector<VkStructureType>> chains;
    std::vector<std::string> strings;
    std::vector<std::uint64_t> values;
};

// Installs a script for the scope of the object (one at a time) and clears it, the call log,
// the failures and the violations when it goes.
class ScopedFakeVulkan {
public:
    explicit ScopedFakeVulkan(std::vector<FakePhysicalDevice> devices);
    ~ScopedFakeVulkan();
    ScopedFakeVulkan(const ScopedFakeVulkan&) = delete;
    ScopedFakeVulkan& operator=(const ScopedFakeVulkan&) = delete;

    // Every later call of the command (by its name, e.g. "vkCreateDevice") answers `result`, once
    // the next `successes` of them have succeeded.
    void fail(const std::string& command, VkResult result, std::uint32_t successes = 0);
    // The command answers as the driver would again.
    void stop_failing(const std::string& command);
    // Whether calls are kept for calls() (the default); a long run that reads no calls (a
    // benchmark) keeps none, so the log does not grow with it.
    void keep_call_log(bool keep);
    // The command resolves to NULL through vkGetDeviceProcAddr.
    void hide_device_command(const std::string& command);
    // The results of the next encodes, in order; later encodes take the default result.
    void script_encodes(std::vector<FakeEncodeResult> results);

    std::vector<RecordedCall> calls() const;
    std::vector<RecordedCall> calls_named(const std::string& command) const;
    // Valid-usage rules broken by the caller, as "command: rule" texts.
    std::vector<std::string> violations() const;
    // Instances, devices and other objects the driver made that are still alive.
    std::uint32_t live_objects() const;
    // Submissions not yet waited for.
    std::uint32_t pending_submissions() const;
};

}  // namespace tavrinel::fakes::vulkan
