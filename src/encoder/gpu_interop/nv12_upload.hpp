#pragma once
// The CPU upload of the hardware encoders fed from memory: a packed NV12 picture into a surface
// whose rows are `pitch` bytes apart (the driver's or the runtime's padding) and whose chroma
// plane starts `chroma_offset` bytes in. Padding bytes are left as they are.

#include <cstddef>
#include <cstdint>

namespace tavrinel::encoder::gpu_interop {

// Source: width x height luma bytes, then height / 2 rows of width interleaved chroma bytes. The
// caller guarantees pitch >= width and a surface of at least chroma_offset + (height / 2 - 1) x
// pitch + width bytes, with chroma_offset >= (height - 1) x pitch + width.
void copy_nv12_to_pitched(const std::uint8_t* source, std::uint32_t width, std::uint32_t height,
                          std::uint8_t* surface, std::size_t pitch, std::size_t chroma_offset);

}  // namespace tavrinel::encoder::gpu_interop
