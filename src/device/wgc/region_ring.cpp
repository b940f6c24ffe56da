#include "device/wgc/region_ring.hpp"

#include "platform/d3d/textures.hpp"

namespace tavrinel::device::wgc {

Result<RegionRing, CaptureError> RegionRing::make(ID3D11Device& device, const D3D11_TEXTURE2D_DESC& like,
                                                  const CaptureGeometry& geometry) {
    RegionRing ring;
    device.GetImmediateContext(ring.context_.put());
    if (!ring.context_) return Err(CaptureError::backend_failure().at("ID3D11Device::GetImmediateContext"));
    D3D11_TEXTURE2D_DESC desc = like;
    desc.Width = geometry.width;
    desc.Height = geometry.height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    for (auto& texture : ring.textures_) {
        auto made = platform::d3d::create_texture(device, desc);
        if (!made.ok()) return Err(running_call_failed(made.error().hr, made.error().step, device));
        texture = std::move(made).value();
    }
    return ring;
}

ID3D11Texture2D* RegionRing::copy(ID3D11Texture2D& source, const CaptureGeometry& geometry) {
    ID3D11Texture2D* target = textures_[next_].get();
    next_ = (next_ + 1) % kTextures;
    const D3D11_BOX box{geometry.x, geometry.y, 0, geometry.right, geometry.bottom, 1};
    context_->CopySubresourceRegion(target, 0, 0, 0, 0, &source, 0, &box);
    return target;
}

}  // namespace tavrinel::device::wgc
