#include "encoder/gpu_interop/nv12_upload.hpp"

#include <cstring>

namespace tavrinel::encoder::gpu_interop {

void copy_nv12_to_pitched(const std::uint8_t* source, std::uint32_t width, std::uint32_t height,
                          std::uint8_t* surface, std::size_t pitch, std::size_t chroma_offset) {
    const std::size_t row = width;
    if (pitch == row && chroma_offset == row * height) {
        // Unpadded rows: one copy of both planes.
        std::memcpy(surface, source, row * height + row * (height / 2));
        return;
    }
    for (std::size_t y = 0; y < height; ++y) std::memcpy(surface + y * pitch, source + y * row, row);
    const std::uint8_t* chroma = source + row * height;
    for (std::size_t y = 0; y < height / 2; ++y) std::memcpy(surface + chroma_offset + y * pitch, chroma + y * row, row);
}

}  // namespace tavrinel::encoder::gpu_interop
