#pragma once
// The one internal picture of capture, decoding and encoding: bytes in memory or a GPU handle.

#include <cstdint>
#include <variant>

#include "core/bytes.hpp"
#include "core/gpu_frame_handle.hpp"
#include "core/pixel_format.hpp"

namespace tavrinel {

struct VideoFrame {
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelFormat pixel_format = PixelFormat::Nv12;
    // The whole picture tightly packed, or a GPU handle; never both.
    std::variant<Bytes, GpuFrameHandle> storage;

    // The picture's bytes, or null for a GPU frame.
    const Bytes* bytes() const { return std::get_if<Bytes>(&storage); }
    const GpuFrameHandle* gpu() const { return std::get_if<GpuFrameHandle>(&storage); }

    friend bool operator==(const VideoFrame&, const VideoFrame&) = default;
};

}  // namespace tavrinel
