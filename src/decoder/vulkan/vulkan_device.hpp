#pragma once
// The logical device the decoder works on: created on the chosen physical device with one queue
// of the decode family (and one of the copy family when that is another), the video decode
// extensions and synchronization2, with the table of the device commands the decoder calls. Keeps
// its instance (and so the loader) alive; shared by the decoder and its codec session, so a picture
// handed out on the GPU keeps the device too.

#include <memory>

#include "core/codec.hpp"
#include "core/result.hpp"
#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "vulkan/video_device.hpp"
#include "vulkan/video_device_commands.hpp"
#include "vulkan/vulkan_api.hpp"
#include "vulkan/vulkan_instance.hpp"

namespace tavrinel::decoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::VideoDeviceCommands;
using ::tavrinel::vulkan::VulkanLoader;

// Every device command the decoder calls: the shared video commands and its own; a device that
// resolves any of them to NULL is refused.
struct DeviceCommands : VideoDeviceCommands {
    PFN_vkCmdDecodeVideoKHR cmd_decode_video = nullptr;
    PFN_vkCmdCopyImageToBuffer cmd_copy_image_to_buffer = nullptr;
};

// The application name the decoder's instance announces.
inline constexpr const char* kDecoderApplicationName = "tavrinel-decoder-vulkan-session";

// The video decode extensions a device is created with, those of them the GPU offers: the queue
// extensions and the codec's own are required, the other codecs' only taken where offered.
inline constexpr const char* kDecodeDeviceExtensions[] = {
    "VK_KHR_video_queue", "VK_KHR_video_decode_queue", "VK_KHR_video_decode_h264", "VK_KHR_video_decode_h265",
    "VK_KHR_video_decode_av1"};

// The decode extension of the codec (H.264 for any codec but HEVC and AV1).
const char* decode_extension(Codec codec);

// The shared video device (vulkan/video_device.hpp) with the decoder's command table.
class VulkanDevice : public ::tavrinel::vulkan::VideoDevice {
public:
    // `codec_extension` names the decode extension of the codec to decode. CallFailed
    // "vkCreateDevice" (a GPU without that extension among them), or CommandUnavailable when the
    // device resolves a command of the table to NULL (the device is then destroyed again).
    static Result<std::shared_ptr<const VulkanDevice>, VulkanDecodeError> create(
        std::shared_ptr<const VulkanInstance> instance, const DecodeQueueChoice& choice, const char* codec_extension);

    const DeviceCommands& commands() const { return commands_; }

private:
    VulkanDevice() = default;

    DeviceCommands commands_;
};

}  // namespace tavrinel::decoder::vulkan
