/*
 * Builds each kind of VulkanError and renders it as one line of text. A factory sets the kind and
 * just the fields that kind uses, leaving the others at their defaults, so equal failures compare
 * equal. message() reads the same fields back by kind, which means a factory and its case must
 * change together.
 */
#include "vulkan/vulkan_error.hpp"

namespace tavrinel::vulkan {

VulkanError VulkanError::loader(const VulkanLoaderError& error) {
    VulkanError e(Kind::Loader);
    e.text_ = error.reason();
    e.system_code_ = error.system_code();
    return e;
}

VulkanError VulkanError::create_instance(VkResultCode result) {
    VulkanError e(Kind::CreateInstance);
    e.result_ = result;
    return e;
}

VulkanError VulkanError::enumerate_physical_devices(VkResultCode result) {
    VulkanError e(Kind::EnumeratePhysicalDevices);
    e.result_ = result;
    return e;
}

VulkanError VulkanError::call_failed(const char* call, VkResultCode result) {
    VulkanError e(Kind::CallFailed);
    // Kept as a view, not a copy, so the name must outlive the error, as a string literal does.
    e.text_ = call;
    e.result_ = result;
    return e;
}

VulkanError VulkanError::coded_extent_out_of_bounds(const CodedExtent& x) {
    VulkanError e(Kind::CodedExtentOutOfBounds);
    // message() relies on this order: requested, minimum, maximum, granularity. For example, 64x64
    // against 128x128 to 4096x4096 prints "requested 64x64" and "128x128..=4096x4096".
    e.words_ = {x.width,     x.height,     x.min_width,         x.min_height,
                x.max_width, x.max_height, x.granularity_width, x.granularity_height};
    return e;
}

VulkanError VulkanError::no_memory_type(std::uint32_t type_bits, std::uint32_t required_properties) {
    VulkanError e(Kind::NoMemoryType);
    // Reuses the first two extent slots; the kind decides how they are read.
    e.words_[0] = type_bits;
    e.words_[1] = required_properties;
    return e;
}

VulkanError VulkanError::command_unavailable(const char* command) {
    VulkanError e(Kind::CommandUnavailable);
    e.text_ = command;
    return e;
}

std::string VulkanError::message() const {
    const auto number = [this](std::size_t i) { return std::to_string(words_[i]); };
    switch (kind_) {
        case Kind::Loader: return "failed to load the Vulkan loader: " + std::string(text_);
        case Kind::CreateInstance: return "vkCreateInstance failed: " + vk_result_text(result_);
        case Kind::EnumeratePhysicalDevices: return "vkEnumeratePhysicalDevices failed: " + vk_result_text(result_);
        case Kind::CallFailed: return std::string(text_) + " failed: " + vk_result_text(result_);
        case Kind::CodedExtentOutOfBounds:
            return "requested " + number(0) + "x" + number(1) + " outside driver-reported coded-extent bounds " +
                   number(2) + "x" + number(3) + "..=" + number(4) + "x" + number(5) + " (granularity " + number(6) +
                   "x" + number(7) + ")";
        case Kind::NoMemoryType:
            return "no memory type matches requirements (type_bits=" + hex_text(words_[0]) +
                   ", required=" + memory_property_names(words_[1]) + ")";
        case Kind::CommandUnavailable: return std::string(text_) + " is not available";
    }
    // Reached only when kind_ holds a value that is no enumerator, since every enumerator returns
    // above.
    raise_fault("VulkanError outside its kinds");
}

}  // namespace tavrinel::vulkan
