#include "decoder/vulkan/vulkan_device.hpp"

namespace tavrinel::decoder::vulkan {

const char* decode_extension(Codec codec) {
    switch (codec) {
        case Codec::Hevc: return kDecodeDeviceExtensions[3];
        case Codec::Av1: return kDecodeDeviceExtensions[4];
        default: return kDecodeDeviceExtensions[2];
    }
}

Result<std::shared_ptr<const VulkanDevice>, VulkanDecodeError> VulkanDevice::create(
    std::shared_ptr<const VulkanInstance> instance, const DecodeQueueChoice& choice, const char* codec_extension) {
    const char* const required[] = {kDecodeDeviceExtensions[0], kDecodeDeviceExtensions[1], codec_extension};
    std::shared_ptr<VulkanDevice> device(new VulkanDevice());
    DeviceCommands& c = device->commands_;
    const auto load_own = [&](DeviceLookup& load) {
        load(c.cmd_decode_video, "vkCmdDecodeVideoKHR");
        load(c.cmd_copy_image_to_buffer, "vkCmdCopyImageToBuffer");
    };
    const auto opened = device->open(std::move(instance), choice, {kDecodeDeviceExtensions, required, nullptr}, c, load_own);
    if (!opened) return Err(opened.error());
    return std::shared_ptr<const VulkanDevice>(std::move(device));
}

}  // namespace tavrinel::decoder::vulkan
