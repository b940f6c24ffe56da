#pragma once
// The Vulkan probes' error: a failed shared step (the loader, the instance or the list of GPUs,
// as VulkanError gives it), keeping for a loader that could not be used its own error with the
// system's code.

#include <string>

#include "vulkan/vulkan_error.hpp"
#include "vulkan/vulkan_loader_error.hpp"
#include "vulkan/vulkan_names.hpp"

namespace tavrinel::vulkan {

class VulkanProbeError {
public:
    // The shared step's kinds; a probe fails at Loader, CreateInstance or EnumeratePhysicalDevices.
    using Kind = VulkanError::Kind;

    static VulkanProbeError loader(VulkanLoaderError error) {
        return {VulkanError::loader(error.reason(), error.system_code()), error};
    }
    static VulkanProbeError create_instance(VkResultCode result) {
        return {VulkanError::create_instance(result), VulkanLoaderError::not_loaded(0)};
    }
    static VulkanProbeError enumerate_physical_devices(VkResultCode result) {
        return {VulkanError::enumerate_physical_devices(result), VulkanLoaderError::not_loaded(0)};
    }

    Kind kind() const { return error_.kind(); }
    const VulkanError& vulkan() const { return error_; }
    const VulkanLoaderError& loader_error() const { return loader_; }
    VkResultCode result() const { return error_.result(); }
    std::string message() const { return error_.message(); }

private:
    VulkanProbeError(VulkanError error, VulkanLoaderError loader) : error_(error), loader_(loader) {}

    VulkanError error_;
    VulkanLoaderError loader_;  // meaningful for Loader only
};

}  // namespace tavrinel::vulkan
