#pragma once
// Which decoder implementation a decode session runs on, and where its pictures go.

#include <cstdint>

namespace tavrinel::decoder {

enum class DecodeBackend : std::uint8_t {
    Os = 0,  // the operating system's decoder (Media Foundation)
};

enum class DecodePath : std::uint8_t {
    Memory = 0,   // NV12 bytes in memory: the configuration's cpu_output
    Texture = 1,  // textures on the caller's Direct3D 11 device
};

}  // namespace tavrinel::decoder
