/*
 * Turns a backend's rule into a GPU with family indices, and that choice into an open logical
 * device with its commands loaded. select_video_queue takes the indices from choose_video_families
 * and adds the GPU handle; the finished choice then goes to VideoDevice::open. There the
 * extensions are settled first, then the features that depend on them, then the device, its
 * commands and its queues. Members are set only once all commands have resolved, so a failed open
 * leaves the object as it was.
 */
#include "vulkan/video_device.hpp"

#include <utility>

namespace tavrinel::vulkan {
namespace {

// The logical device: one queue (priority 1.0) of each of `families` (the video family, then the
// copy family when it is another), the extensions, and synchronization2 enabled through
// VkPhysicalDeviceVulkan13Features, behind which `more_features` is chained. The driver's answer;
// `out` is set on success.
VkResult create_video_device(const InstanceCommands& vk, VkPhysicalDevice physical_device,
                                   std::span<const std::uint32_t> families, std::span<const char* const> extensions,
                                   void* more_features, VkDevice& out) {
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_infos[2]{};
    std::uint32_t queue_count = 0;
    for (const std::uint32_t family : families) {
        // Vulkan wants each family named at most once in the create infos. Families {1, 1} give
        // one queue and {1, 0} give two; the check on 2 keeps the index inside the array.
        if (queue_count == 2 || (queue_count == 1 && queue_infos[0].queueFamilyIndex == family)) continue;
        VkDeviceQueueCreateInfo& queue_info = queue_infos[queue_count++];
        queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue_info.queueFamilyIndex = family;
        queue_info.queueCount = 1;
        queue_info.pQueuePriorities = &priority;
    }
    VkPhysicalDeviceVulkan13Features v13{};
    v13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    // The chain runs from the create info to v13 to `more_features`, so the backend's structures
    // must not include another Vulkan 1.3 feature structure.
    v13.pNext = more_features;
    v13.synchronization2 = VK_TRUE;
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.pNext = &v13;
    info.queueCreateInfoCount = queue_count;
    info.pQueueCreateInfos = queue_infos;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    return vk.create_device(physical_device, &info, nullptr, &out);
}

}  // namespace

std::optional<VideoQueueChoice> choose_video_families(const std::vector<QueueFamilyVideo>& families,
                                                      const VideoFamilyRule& rule) {
    std::optional<std::uint32_t> first;
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].video_operations & rule.operation) == 0) continue;
        // Without copies, the first family with the operation wins and is also named as copy
        // family, so no second queue gets made. The null GPU handle is filled in by
        // select_video_queue.
        if (!rule.copies || (families[i].flags & kCopyCapableQueue) != 0) return VideoQueueChoice{VK_NULL_HANDLE, i, i};
        // Remembered as a fallback while the scan looks for a family that does both. With
        // {graphics, decode only, decode and transfer}, family 1 is kept here but 2 is returned
        // for both roles; without the third family the answer is video 1, copy 0.
        if (!first) first = i;
    }
    if (!first) return std::nullopt;
    const std::optional<std::uint32_t> copy = copy_family_for(families, *first);
    if (!copy) return std::nullopt;
    return VideoQueueChoice{VK_NULL_HANDLE, *first, *copy};
}

Result<std::optional<VideoQueueChoice>, VulkanError> select_video_queue(const VulkanInstance& instance,
                                                                        const VideoFamilyRule& rule) {
    auto devices = enumerate_physical_devices(instance);
    if (!devices) return Err(devices.error());
    for (VkPhysicalDevice device : devices.value()) {
        std::optional<VideoQueueChoice> choice = choose_video_families(query_queue_families(instance, device), rule);
        // The family check comes first, so the feature query is made just for GPUs whose families
        // fit.
        if (choice && offers_synchronization2(instance, device)) {
            choice->physical_device = device;
            return choice;
        }
    }
    return std::optional<VideoQueueChoice>();
}

Status<VulkanError> VideoDevice::open(std::shared_ptr<const VulkanInstance> instance, const VideoQueueChoice& choice,
                                      const VideoDeviceRequest& request, VideoDeviceCommands& commands,
                                      const std::function<void(DeviceLookup&)>& load_own) {
    const InstanceCommands& vk = instance->commands();
    const std::vector<const char*> extensions =
        offered_extensions(*instance, choice.physical_device, request.wanted, request.required);
    VkDevice handle = VK_NULL_HANDLE;
    const std::uint32_t families[] = {choice.queue_family, choice.copy_family};
    // Runs after the extensions are chosen, as the features may depend on them. The structures it
    // returns must stay alive until create_video_device returns.
    void* const more_features = request.more_features ? request.more_features(extensions) : nullptr;
    const VkResult result = create_video_device(vk, choice.physical_device, families, extensions, more_features, handle);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateDevice", result));

    DeviceLookup lookup(vk.get_device_proc_addr, handle);
    // One lookup fills the shared table and the backend's own, so the single missing() check below
    // covers both.
    load_video_device_commands(lookup, commands);
    load_own(lookup);
    if (const char* missing = lookup.missing()) {
        // Without its own destroy command the device cannot be released; that driver is broken.
        if (commands.destroy_device != nullptr) commands.destroy_device(handle, nullptr);
        return Err(VulkanError::command_unavailable(missing));
    }
    // `instance` is null from here on, but `vk` stays usable below because instance_ now keeps the
    // same object alive.
    instance_ = std::move(instance);
    physical_device_ = choice.physical_device;
    device_ = handle;
    destroy_device_ = commands.destroy_device;
    queue_family_ = choice.queue_family;
    // Copies the names into strings, so extensions() does not depend on how long the caller's
    // arrays live.
    extensions_.assign(extensions.begin(), extensions.end());
    commands.get_device_queue(handle, choice.queue_family, 0, &queue_);
    copy_family_ = choice.copy_family;
    copy_queue_ = queue_;
    // Asked for only when the families differ, the one case in which the device was created with a
    // second queue.
    if (choice.copy_family != choice.queue_family) commands.get_device_queue(handle, choice.copy_family, 0, &copy_queue_);
    vk.get_physical_device_memory_properties(choice.physical_device, &memory_properties_);
    return {};
}

VideoDevice::~VideoDevice() {
    // Uses the pointer kept by open, because a derived class's command table is already destroyed
    // when this body runs. instance_ is released after the body, so the instance outlives the
    // device.
    if (device_ != VK_NULL_HANDLE) destroy_device_(device_, nullptr);
}

}  // namespace tavrinel::vulkan
