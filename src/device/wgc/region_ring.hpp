#pragma once
// The textures a window capture copies a rectangle of its frames into when the rectangle does not
// start at the surface's origin: four of them, used in turn, so a texture handed out is not
// overwritten before three more frames have been copied.

#include <array>
#include <cstdint>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/wgc/capture_geometry.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::device::wgc {

class RegionRing {
public:
    static constexpr std::size_t kTextures = 4;

    // The device's immediate context and four textures described like `like` but of the
    // rectangle's size, one mip level and one array slice; BackendFailure when any cannot be made,
    // DeviceLost when the device was removed.
    static Result<RegionRing, CaptureError> make(ID3D11Device& device, const D3D11_TEXTURE2D_DESC& like,
                                                 const CaptureGeometry& geometry);

    // Copies the rectangle of the source's subresource 0 into the next texture of the ring, which
    // it returns (the ring keeps its reference).
    ID3D11Texture2D* copy(ID3D11Texture2D& source, const CaptureGeometry& geometry);

private:
    RegionRing() = default;

    platform::ComPtr<ID3D11DeviceContext> context_;
    std::array<platform::ComPtr<ID3D11Texture2D>, kTextures> textures_;
    std::size_t next_ = 0;
};

}  // namespace tavrinel::device::wgc
