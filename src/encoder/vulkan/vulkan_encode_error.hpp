#pragma once
// The error of every fallible step of the Vulkan Video encoder, with its display text: a failed
// step of the shared Vulkan core (vulkan::VulkanError) or one of the encoder's own; at the
// backend's boundary it becomes an EncodeError.

#include <cstdint>
#include <string>

#include "encoder/encode_error.hpp"
#include "vulkan/vulkan_error.hpp"

namespace tavrinel::encoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::VulkanError;

class VulkanEncodeError {
public:
    enum class Kind : std::uint8_t {
        // A step of the shared Vulkan core: vulkan() tells which.
        Vulkan = 0,
        NoEncodeQueue = 1,
        NoImageFormat = 2,
        MinExtentNotAligned = 3,
    };

    VulkanEncodeError() = default;
    // A failed step of the shared core.
    VulkanEncodeError(const VulkanError& error) : vulkan_(error) {}

    // `operation`: the codec's encode operation that no queue family offers.
    static VulkanEncodeError no_encode_queue(std::uint32_t operation);
    static VulkanEncodeError no_image_format(std::uint32_t image_usage);
    static VulkanEncodeError min_extent_not_aligned(std::uint32_t width, std::uint32_t height);

    Kind kind() const { return kind_; }
    // The shared core's error, for Vulkan.
    const VulkanError& vulkan() const { return vulkan_; }
    std::string message() const;

    // Unsupported for a machine or driver that cannot encode; a step of the shared core as
    // vulkan::to_codec_error maps it (a failed call keeps its VkResult and name).
    static EncodeError to_encode_error(const VulkanEncodeError& error);

    friend bool operator==(const VulkanEncodeError&, const VulkanEncodeError&) = default;

private:
    explicit VulkanEncodeError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Vulkan;
    VulkanError vulkan_;
    std::uint32_t words_[2] = {};  // the codec operation, the image usage, or the extent
};

}  // namespace tavrinel::encoder::vulkan
