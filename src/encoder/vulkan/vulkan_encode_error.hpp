#pragma once
// The error of every fallible step of the Vulkan Video encoder, with its display text; at the
// backend's boundary it becomes an EncodeError.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "decoder/vulkan/vulkan_names.hpp"
#include "encoder/encode_error.hpp"

namespace tavrinel::encoder::vulkan {

using decoder::vulkan::VkResultCode;

class VulkanEncodeError {
public:
    enum class Kind : std::uint8_t {
        Loader = 0,
        CreateInstance = 1,
        EnumeratePhysicalDevices = 2,
        NoEncodeQueue = 3,
        CallFailed = 4,
        NoImageFormat = 5,
        MinExtentNotAligned = 6,
        CodedExtentOutOfBounds = 7,
        NoMemoryType = 8,
        // A command the encoder calls that the loader or the device resolved to NULL: the encoder
        // answers instead of calling it.
        CommandUnavailable = 9,
    };

    // The requested coded extent against the driver's bounds, as the decoder reports it too.
    using CodedExtent = decoder::vulkan::VulkanDecodeError::CodedExtent;

    VulkanEncodeError() = default;

    // `reason`: the loading layer's own text (static).
    static VulkanEncodeError loader(const char* reason);
    static VulkanEncodeError create_instance(VkResultCode result);
    static VulkanEncodeError enumerate_physical_devices(VkResultCode result);
    static VulkanEncodeError no_encode_queue();
    // `call`: the call's fixed name, e.g. "vkCreateDevice".
    static VulkanEncodeError call_failed(const char* call, VkResultCode result);
    static VulkanEncodeError no_image_format(std::uint32_t image_usage);
    static VulkanEncodeError min_extent_not_aligned(std::uint32_t width, std::uint32_t height);
    static VulkanEncodeError coded_extent_out_of_bounds(const CodedExtent& extent);
    static VulkanEncodeError no_memory_type(std::uint32_t type_bits, std::uint32_t required_properties);
    // `command`: the command's fixed name.
    static VulkanEncodeError command_unavailable(const char* command);

    Kind kind() const { return kind_; }
    VkResultCode result() const { return result_; }
    // The failed call's or missing command's name; empty for the other kinds.
    std::string_view call() const { return text_; }
    std::string message() const;

    // Unsupported for a machine or driver that cannot encode, InvalidInput for a size outside the
    // driver's bounds, BackendFailure for a failure on the way; a failed call keeps its VkResult
    // and name.
    static EncodeError to_encode_error(const VulkanEncodeError& error);

    friend bool operator==(const VulkanEncodeError&, const VulkanEncodeError&) = default;

private:
    explicit VulkanEncodeError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Loader;
    VkResultCode result_ = 0;
    std::string_view text_;                 // the loader's reason, the call's or command's name
    std::array<std::uint32_t, 8> words_{};  // usage, extent, type bits and flags
};

// Flags as the error texts write them: the names of the set bits joined by " | ", then the bits
// without a name in hexadecimal, or "(empty)" for none.
std::string image_usage_text(std::uint32_t usage);
std::string memory_property_text(std::uint32_t properties);

}  // namespace tavrinel::encoder::vulkan
