#pragma once
// The Vulkan probes' error: the shared step that failed (the loader, with its reason and the
// system's code, the instance or the list of GPUs), as VulkanError gives it.

#include <string>

#include "vulkan/vulkan_error.hpp"
#include "vulkan/vulkan_names.hpp"

namespace tavrinel::vulkan {

class VulkanProbeError {
public:
    // The shared step's kinds; a probe fails at Loader, CreateInstance or EnumeratePhysicalDevices.
    using Kind = VulkanError::Kind;

    explicit VulkanProbeError(const VulkanError& error) : error_(error) {}

    Kind kind() const { return error_.kind(); }
    const VulkanError& vulkan() const { return error_; }
    VkResultCode result() const { return error_.result(); }
    std::string message() const { return error_.message(); }

    friend bool operator==(const VulkanProbeError&, const VulkanProbeError&) = default;

private:
    VulkanError error_;
};

}  // namespace tavrinel::vulkan
