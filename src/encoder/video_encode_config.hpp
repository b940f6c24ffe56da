#pragma once
// What every video encoder backend's open reads.

#include <cstdint>
#include <optional>

#include "core/codec.hpp"
#include "core/encode_device.hpp"
#include "core/pixel_format.hpp"

namespace tavrinel::encoder {

// A rate-control setting carried unchanged from the C configuration; only the Vulkan backend
// reads it.
struct RateControlOverride {
    std::uint8_t kind = 0;            // 1 when buffer_size is non-zero
    std::uint32_t buffer_size = 0;    // bytes
    std::uint32_t bitrate = 0;        // bits per second

    friend bool operator==(const RateControlOverride&, const RateControlOverride&) = default;
};

struct VideoEncodeConfig {
    EncodeDevice device;
    std::uint32_t reserved = 0;
    std::uint64_t time_base_num = 0;
    std::uint32_t time_base_den = 0;
    std::optional<RateControlOverride> rate_control;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitrate = 0;  // bits per second; 0: the backend's default
    std::uint32_t keyframe_interval = 0;
    std::uint8_t reserved_byte = 0;
    // 1: frames come as bytes in memory and the backend owns its device; 0: textures on device.
    std::uint8_t cpu_upload = 0;
    // The frames' layout; each backend refuses the formats and codecs it does not take.
    PixelFormat input_format = PixelFormat::Nv12;
    Codec codec = Codec::H264;

    friend bool operator==(const VideoEncodeConfig&, const VideoEncodeConfig&) = default;
};

}  // namespace tavrinel::encoder
