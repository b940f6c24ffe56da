#pragma once
// The logical device the decoder works on: created on the chosen physical device with one queue
// of the decode family (and one of the copy family when that is another), the video decode extensions and synchronization2, with the table of the
// device commands the decoder calls. Keeps its instance (and so the loader) alive; shared by the
// decoder and its codec session, so a picture handed out on the GPU keeps the device too.

#include <memory>
#include <string>
#include <vector>

#include "core/codec.hpp"
#include "core/result.hpp"
#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "vulkan/video_device_commands.hpp"
#include "vulkan/vulkan_api.hpp"
#include "vulkan/vulkan_instance.hpp"

namespace tavrinel::decoder::vulkan {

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

class VulkanDevice {
public:
    // `codec_extension` names the decode extension of the codec to decode. CallFailed
    // "vkCreateDevice" (a GPU without that extension among them), or CommandUnavailable when the
    // device resolves a command of the table to NULL (the device is then destroyed again).
    static Result<std::shared_ptr<const VulkanDevice>, VulkanDecodeError> create(
        std::shared_ptr<const VulkanInstance> instance, const DecodeQueueChoice& choice, const char* codec_extension);

    ~VulkanDevice();
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    const VulkanInstance& instance() const { return *instance_; }
    VkPhysicalDevice physical_device() const { return physical_device_; }
    VkDevice handle() const { return device_; }
    const DeviceCommands& commands() const { return commands_; }
    std::uint32_t queue_family() const { return queue_family_; }
    VkQueue queue() const { return queue_; }
    // The queue that copies pictures into memory: the decode queue unless its family takes no copies.
    std::uint32_t copy_family() const { return copy_family_; }
    VkQueue copy_queue() const { return copy_queue_; }
    bool copies_elsewhere() const { return copy_family_ != queue_family_; }
    const VkPhysicalDeviceMemoryProperties& memory_properties() const { return memory_properties_; }
    const std::vector<std::string>& extensions() const { return extensions_; }

private:
    VulkanDevice() = default;

    std::shared_ptr<const VulkanInstance> instance_;
    VkPhysicalDevice physical_device_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    DeviceCommands commands_;
    std::uint32_t queue_family_ = 0;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t copy_family_ = 0;
    VkQueue copy_queue_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_properties_{};
    std::vector<std::string> extensions_;
};

}  // namespace tavrinel::decoder::vulkan
