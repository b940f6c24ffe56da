#pragma once
// The GPU side of a picture: a kind and the native references of that kind, lent, not owned.

#include <cstdint>

namespace tavrinel {

struct GpuFrameHandle {
    static constexpr std::uint32_t kD3d11Texture = 0;  // pointer: ID3D11Texture2D, subresource

    std::uint32_t kind = kD3d11Texture;
    void* pointer = nullptr;
    std::uint64_t word = 0;
    std::uint32_t subresource = 0;
    void* pointer2 = nullptr;

    friend bool operator==(const GpuFrameHandle&, const GpuFrameHandle&) = default;
};

}  // namespace tavrinel
