/*
 * Gives each kind of loader error its fixed text, as a string literal that outlives the error
 * object.
 */
#include "vulkan/vulkan_loader_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::vulkan {

const char* VulkanLoaderError::reason() const {
    switch (kind_) {
        case Kind::NotLoaded: return "the Vulkan loader library could not be loaded";
        case Kind::NoEntryPoint: return "the Vulkan loader library has no vkGetInstanceProcAddr";
        case Kind::MissingCommand: return "the Vulkan loader lacks a command that is needed";
    }
    // The switch has no default, so a compiler can warn about a new kind without a text.
    raise_fault("VulkanLoaderError outside its kinds");
}

}  // namespace tavrinel::vulkan
