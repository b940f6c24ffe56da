#pragma once
// What the automatic video encoder's open reads: the configuration every backend gets, the
// preference that orders the backends (encode_backend.hpp), and the costliest input path the
// caller admits.

#include <cstdint>
#include <optional>

#include "core/codec.hpp"
#include "core/encode_device.hpp"
#include "core/pixel_format.hpp"
#include "encoder/encode_backend.hpp"
#include "encoder/video_encode_config.hpp"

namespace tavrinel::encoder {

struct AutoVideoEncodeConfig {
    EncodeDevice device;
    std::uint64_t time_base_num = 0;
    std::uint32_t time_base_den = 0;
    std::optional<RateControlOverride> rate_control;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitrate = 0;
    std::uint32_t keyframe_interval = 0;
    std::uint8_t reserved = 0;
    PixelFormat input_format = PixelFormat::Nv12;
    EncodePath max_path = EncodePath::CpuUpload;
    BackendPreference preference = BackendPreference::Auto;
    Codec codec = Codec::H264;
};

}  // namespace tavrinel::encoder
