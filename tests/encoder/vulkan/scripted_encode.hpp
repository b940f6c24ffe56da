#pragma once
// The fixture of the Vulkan encoder's tests against the scripted video driver: the decoder's
// fixture (no validation error, no driver rule broken, no object left alive, no submission never
// waited for), with the configurations and frames the encoder tests share.

#include <cstdint>
#include <vector>

#include "decoder/vulkan/scripted_vulkan.hpp"
#include "encoder/vulkan/vulkan_encode_session.hpp"

namespace tavrinel::encoder::vulkan {

namespace fv = tavrinel::fakes::vulkan;

class ScriptedEncode : public decoder::vulkan::ScriptedVulkan {};

inline VideoEncodeConfig encode_config(Codec codec, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t keyframe_interval = 30) {
    VideoEncodeConfig config;
    config.codec = codec;
    config.width = width;
    config.height = height;
    config.time_base_num = 1;
    config.time_base_den = 30;
    config.keyframe_interval = keyframe_interval;
    config.cpu_upload = 1;
    return config;
}

// An NV12 frame in memory whose bytes count up from `seed`.
inline VideoFrame nv12_frame(std::uint32_t width, std::uint32_t height, std::int64_t pts, std::uint8_t seed = 0,
                             std::size_t size = 0) {
    std::vector<std::uint8_t> bytes(size != 0 ? size : std::size_t{width} * height * 3 / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    VideoFrame frame;
    frame.pts = pts;
    frame.duration = 1;
    frame.width = width;
    frame.height = height;
    frame.storage = Bytes::adopt(std::move(bytes));
    return frame;
}

}  // namespace tavrinel::encoder::vulkan
