#pragma once
// Which encoder implementation an encoder runs on, and how frames reach it.

#include <cstdint>
#include <string_view>

namespace tavrinel::encoder {

enum class EncodeBackend : std::uint8_t {
    Os = 0,         // the operating system's encoder (Media Foundation)
    Nvenc = 1,
    QuickSync = 2,
    Amf = 3,        // named only: no encoder of this kind exists
    Vulkan = 4,
    Software = 5,   // the software AV1 encoder
};

// Ordered from cheapest to costliest: a limit admits every path at or below it.
enum class EncodePath : std::uint8_t {
    ZeroCopy = 0,   // the caller's Direct3D 11 textures straight into a hardware encoder
    GpuCopy = 1,    // through a texture shared between the caller's Direct3D 12 device and Direct3D 11
    CpuUpload = 2,  // NV12 bytes in memory; the backend owns its device
    Readback = 3,   // named only: no backend opens on this path
    Software = 4,   // encoded on the CPU
};

std::string_view encode_backend_name(EncodeBackend backend);
std::string_view encode_path_name(EncodePath path);

}  // namespace tavrinel::encoder
