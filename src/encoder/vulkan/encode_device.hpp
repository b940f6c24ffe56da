#pragma once
// What the Vulkan encoder stands on: the instance (the shared core's, with its loader), the choice of
// GPU and encode queue family, the encode profile, the two capability queries and the logical
// device with its command table.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/codec.hpp"
#include "core/result.hpp"
#include "encoder/vulkan/vulkan_encode_api.hpp"
#include "encoder/vulkan/vulkan_encode_error.hpp"
#include "vulkan/video_device.hpp"
#include "vulkan/video_device_commands.hpp"
#include "vulkan/vulkan_instance.hpp"
#include "vulkan/vulkan_loader.hpp"

namespace tavrinel::encoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::VulkanInstance;
using ::tavrinel::vulkan::VideoDeviceCommands;
using ::tavrinel::vulkan::VulkanLoader;
using ::tavrinel::vulkan::kVulkanLoaderName;

inline constexpr const char* kEncoderApplicationName = "tavrinel-encoder-vulkan-session";
inline constexpr const char* kEncodeProbeApplicationName = "tavrinel-encoder-vulkan-probe";

// The codecs the Vulkan encoder takes.
enum class EncodeCodec : std::uint8_t { H264 = 0, Hevc = 1, Av1 = 2 };

// The encoder's codec for a Codec; none for a codec it does not take.
std::optional<EncodeCodec> encode_codec_of(Codec codec);
Codec codec_of(EncodeCodec codec);

VkVideoCodecOperationFlagBitsKHR encode_operation(EncodeCodec codec);
// The device extension that encodes the codec ("VK_KHR_video_encode_h264", ...).
const char* encode_codec_extension(EncodeCodec codec);

// The instance of the loader named (the system's unless a test names another). Loader, or
// CreateInstance, or CommandUnavailable when the loader lacks an instance command.
Result<std::shared_ptr<const VulkanInstance>, VulkanEncodeError> create_encode_instance(
    std::string_view loader_name = kVulkanLoaderName,
    const char* application_name = kEncoderApplicationName);

// The GPU, the encode family and the family whose queue uploads the source pictures: the encode
// family itself when it takes copies, else another (see vulkan/queue_handoff.hpp).
using EncodeQueueChoice = ::tavrinel::vulkan::VideoQueueChoice;

// The first GPU (in the instance's order) that offers Vulkan 1.3 with synchronization2, a queue
// family that encodes the operation and one that takes the copies of the source upload
// (transfer, graphics or compute): on it the lowest family that encodes and also copies, else the
// lowest that encodes with the family chosen for the copies (AMD's and Intel's encode families
// take none). EnumeratePhysicalDevices, or NoEncodeQueue.
Result<EncodeQueueChoice, VulkanEncodeError> select_encode_queue_family(const VulkanInstance& instance,
                                                                        VkVideoCodecOperationFlagBitsKHR operation);

// One session's video profile: 4:2:0, 8-bit, H.264 Baseline, HEVC Main or AV1 Main. It links to
// itself, so it is built in place; `info` heads the chain, `list` names it alone.
struct EncodeProfile {
    explicit EncodeProfile(EncodeCodec codec);
    EncodeProfile(const EncodeProfile&) = delete;
    EncodeProfile& operator=(const EncodeProfile&) = delete;

    // The end of the codec profile structure's chain, for the query pool's feedback structure.
    void chain_after_codec(const void* next);

    EncodeCodec codec;
    VkVideoEncodeH264ProfileInfoKHR h264{};
    VkVideoEncodeH265ProfileInfoKHR h265{};
    VkVideoEncodeAV1ProfileInfoKHR av1{};
    VkVideoProfileInfoKHR info{};
    VkVideoProfileListInfoKHR list{};
};

struct EncodeCapabilities {
    VkExtent2D min_coded_extent{};
    VkExtent2D max_coded_extent{};
    VkExtent2D granularity{};
    // VkVideoEncodeCapabilitiesKHR::encodeInputPictureGranularity.
    VkExtent2D input_granularity{};
    // VkVideoEncodeCapabilitiesKHR::supportedEncodeFeedbackFlags.
    VkVideoEncodeFeedbackFlagsKHR feedback_flags = 0;
    // VkVideoEncodeCapabilitiesKHR::maxBitrate, bits per second.
    std::uint64_t max_bitrate = 0;
    std::uint64_t bitstream_size_alignment = 0;
    VkExtensionProperties std_header_version{};
    std::uint32_t max_dpb_slots = 0;
    std::uint32_t max_active_references = 0;
    bool inter_allowed = false;
    bool cbr_supported = false;
    // The highest level the driver encodes: StdVideoH264LevelIdc, StdVideoH265LevelIdc or
    // StdVideoAV1Level by the codec.
    std::uint32_t max_level = 0;
    // HEVC only: the CTB and transform block sizes the driver encodes with
    // (VkVideoEncodeH265CtbSizeFlagsKHR, VkVideoEncodeH265TransformBlockSizeFlagsKHR).
    VkFlags h265_ctb_sizes = 0;
    VkFlags h265_transform_block_sizes = 0;
};

// CallFailed "vkGetPhysicalDeviceVideoCapabilitiesKHR", or MinExtentNotAligned.
Result<EncodeCapabilities, VulkanEncodeError> query_encode_capabilities(const VulkanInstance& instance,
                                                                        VkPhysicalDevice device,
                                                                        const EncodeProfile& profile);

// A picture format as the driver lists it for a usage.
struct EncodePictureFormat {
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageCreateFlags create_flags = 0;
    VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL;
};

// The first picture format the driver lists for the usage. CallFailed, or NoImageFormat.
Result<EncodePictureFormat, VulkanEncodeError> query_encode_format(const VulkanInstance& instance, VkPhysicalDevice device,
                                                        const EncodeProfile& profile, VkImageUsageFlags usage);

// Every device command the encoder calls: the shared video commands and its own; a device that
// resolves any of them to NULL is refused.
struct VulkanEncodeDeviceCommands : VideoDeviceCommands {
    PFN_vkGetEncodedVideoSessionParametersKHR get_encoded_video_session_parameters = nullptr;
    PFN_vkCmdCopyBufferToImage cmd_copy_buffer_to_image = nullptr;
    PFN_vkCmdFillBuffer cmd_fill_buffer = nullptr;
    PFN_vkCmdEncodeVideoKHR cmd_encode_video = nullptr;
    PFN_vkCreateQueryPool create_query_pool = nullptr;
    PFN_vkDestroyQueryPool destroy_query_pool = nullptr;
    PFN_vkCmdResetQueryPool cmd_reset_query_pool = nullptr;
    PFN_vkCmdBeginQuery cmd_begin_query = nullptr;
    PFN_vkCmdEndQuery cmd_end_query = nullptr;
    PFN_vkGetQueryPoolResults get_query_pool_results = nullptr;
};

// The video encode extensions a device is created with, those of them the GPU offers: the queue
// extensions and the codec's own are required, the other codecs' only taken where offered.
inline constexpr const char* kEncodeDeviceExtensions[] = {"VK_KHR_video_queue", "VK_KHR_video_encode_queue",
                                                          "VK_KHR_video_encode_h264", "VK_KHR_video_encode_h265",
                                                          "VK_KHR_video_encode_av1"};

// The shared video device (vulkan/video_device.hpp) with the encode extensions, synchronization2
// and, when the GPU offers it, the AV1 encode feature (an AV1 session needs it enabled), and the
// encoder's command table.
class VulkanEncodeDevice : public ::tavrinel::vulkan::VideoDevice {
public:
    // CallFailed "vkCreateDevice" (also for a GPU without the codec's encode extension), or
    // CommandUnavailable (the device is destroyed again).
    static Result<std::unique_ptr<VulkanEncodeDevice>, VulkanEncodeError> create(std::shared_ptr<const VulkanInstance> instance,
                                                                           const EncodeQueueChoice& choice, EncodeCodec codec);

    const VulkanEncodeDeviceCommands& commands() const { return commands_; }

private:
    VulkanEncodeDevice() = default;

    VulkanEncodeDeviceCommands commands_;
};

}  // namespace tavrinel::encoder::vulkan
