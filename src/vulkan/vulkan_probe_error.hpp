#pragma once
// The Vulkan decode probe's own error: the loader could not be used, or the instance or the list
// of GPUs could not be had.

#include <cstdint>
#include <string>

#include "vulkan/vulkan_loader_error.hpp"
#include "vulkan/vulkan_names.hpp"

namespace tavrinel::vulkan {

class VulkanProbeError {
public:
    enum class Kind : std::uint8_t {
        Loader = 0,
        CreateInstance = 1,
        EnumeratePhysicalDevices = 2,
    };

    static VulkanProbeError loader(VulkanLoaderError error) { return {Kind::Loader, error, 0}; }
    static VulkanProbeError create_instance(VkResultCode result) {
        return {Kind::CreateInstance, VulkanLoaderError::not_loaded(0), result};
    }
    static VulkanProbeError enumerate_physical_devices(VkResultCode result) {
        return {Kind::EnumeratePhysicalDevices, VulkanLoaderError::not_loaded(0), result};
    }

    Kind kind() const { return kind_; }
    const VulkanLoaderError& loader_error() const { return loader_; }
    VkResultCode result() const { return result_; }
    std::string message() const;

private:
    VulkanProbeError(Kind kind, VulkanLoaderError loader, VkResultCode result)
        : kind_(kind), loader_(loader), result_(result) {}

    Kind kind_;
    VulkanLoaderError loader_;  // meaningful for Loader only
    VkResultCode result_;
};

}  // namespace tavrinel::vulkan
