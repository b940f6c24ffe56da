/*
 * Builds the text for a failed probe step: the loader's own reason, or the name of the Vulkan call
 * with its result.
 */
#include "vulkan/vulkan_probe_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::vulkan {

std::string VulkanProbeError::message() const {
    switch (kind_) {
        case Kind::Loader: return std::string("failed to load the Vulkan loader: ") + loader_.reason();
        case Kind::CreateInstance: return "vkCreateInstance failed: " + vk_result_text(result_);
        case Kind::EnumeratePhysicalDevices: return "vkEnumeratePhysicalDevices failed: " + vk_result_text(result_);
    }
    raise_fault("VulkanProbeError outside its kinds");
}

}  // namespace tavrinel::vulkan
