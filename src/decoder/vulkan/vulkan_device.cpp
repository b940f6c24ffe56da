#include "decoder/vulkan/vulkan_device.hpp"

#include "vulkan/command_lookup.hpp"
#include "vulkan/physical_devices.hpp"
#include "vulkan/video_objects.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

// Looks every command up; answers the name of the first one the device lacks, if any.
const char* load_commands(PFN_vkGetDeviceProcAddr get, VkDevice device, DeviceCommands& c) {
    CommandLookup load(get, device);
    load_video_device_commands(load, c);
    load(c.cmd_decode_video, "vkCmdDecodeVideoKHR");
    load(c.cmd_copy_image_to_buffer, "vkCmdCopyImageToBuffer");
    return load.missing();
}

}  // namespace

const char* decode_extension(Codec codec) {
    switch (codec) {
        case Codec::Hevc: return kDecodeDeviceExtensions[3];
        case Codec::Av1: return kDecodeDeviceExtensions[4];
        default: return kDecodeDeviceExtensions[2];
    }
}

Result<std::shared_ptr<const VulkanDevice>, VulkanDecodeError> VulkanDevice::create(
    std::shared_ptr<const VulkanInstance> instance, const DecodeQueueChoice& choice, const char* codec_extension) {
    const InstanceCommands& vk = instance->commands();
    const char* const required[] = {kDecodeDeviceExtensions[0], kDecodeDeviceExtensions[1], codec_extension};
    const std::vector<const char*> extensions =
        offered_extensions(*instance, choice.physical_device, kDecodeDeviceExtensions, required);
    VkDevice handle = VK_NULL_HANDLE;
    const std::uint32_t families[] = {choice.queue_family, choice.copy_family};
    const VkResult result = create_video_device(vk, choice.physical_device, families, extensions, nullptr, handle);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateDevice", result));

    std::unique_ptr<VulkanDevice> device(new VulkanDevice());
    if (const char* missing = load_commands(vk.get_device_proc_addr, handle, device->commands_)) {
        // Without its own destroy command the device cannot be released; that driver is broken.
        if (device->commands_.destroy_device != nullptr) device->commands_.destroy_device(handle, nullptr);
        return Err(VulkanError::command_unavailable(missing));
    }
    device->instance_ = std::move(instance);
    device->physical_device_ = choice.physical_device;
    device->device_ = handle;
    device->queue_family_ = choice.queue_family;
    device->extensions_.assign(extensions.begin(), extensions.end());
    device->commands_.get_device_queue(handle, choice.queue_family, 0, &device->queue_);
    device->copy_family_ = choice.copy_family;
    device->copy_queue_ = device->queue_;
    if (choice.copy_family != choice.queue_family) {
        device->commands_.get_device_queue(handle, choice.copy_family, 0, &device->copy_queue_);
    }
    vk.get_physical_device_memory_properties(choice.physical_device, &device->memory_properties_);
    return std::shared_ptr<const VulkanDevice>(std::move(device));
}

VulkanDevice::~VulkanDevice() {
    if (device_ != VK_NULL_HANDLE) commands_.destroy_device(device_, nullptr);
}

}  // namespace tavrinel::decoder::vulkan
