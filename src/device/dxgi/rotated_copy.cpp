#include "device/dxgi/rotated_copy.hpp"

#include <cstring>

#include "platform/d3d/textures.hpp"

namespace tavrinel::device::dxgi {

bool turns_image(DXGI_MODE_ROTATION rotation) {
    return rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE180 ||
           rotation == DXGI_MODE_ROTATION_ROTATE270;
}

ShownSize shown_size(std::uint32_t width, std::uint32_t height, DXGI_MODE_ROTATION rotation) {
    if (rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270) return {height, width};
    return {width, height};
}

void turn_pixels(const std::uint8_t* image, std::size_t pitch, std::uint32_t width, std::uint32_t height,
                 DXGI_MODE_ROTATION rotation, std::uint32_t* shown) {
    const ShownSize size = shown_size(width, height, rotation);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        for (std::uint32_t x = 0; x < size.width; ++x) {
            // The image's pixel that the output shows at (x, y).
            std::uint32_t from_x = x;
            std::uint32_t from_y = y;
            if (rotation == DXGI_MODE_ROTATION_ROTATE90) {
                from_x = y;
                from_y = height - 1 - x;
            } else if (rotation == DXGI_MODE_ROTATION_ROTATE180) {
                from_x = width - 1 - x;
                from_y = height - 1 - y;
            } else if (rotation == DXGI_MODE_ROTATION_ROTATE270) {
                from_x = width - 1 - y;
                from_y = x;
            }
            std::memcpy(&shown[std::size_t{y} * size.width + x], image + from_y * pitch + std::size_t{from_x} * 4, 4);
        }
    }
}

bool RotatedCopy::copy(ID3D11Device& device, ID3D11DeviceContext& context, ID3D11Texture2D& desktop,
                       ID3D11Texture2D& target) {
    if (!staging_) {
        D3D11_TEXTURE2D_DESC desc = platform::d3d::bgra_texture_desc(width_, height_);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        auto made = platform::d3d::create_texture(device, desc);
        if (!made.ok()) return false;
        staging_ = std::move(made).value();
        shown_.assign(std::size_t{width_} * height_, 0);
    }
    context.CopyResource(staging_.get(), &desktop);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context.Map(staging_.get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    const bool readable = mapped.pData != nullptr && mapped.RowPitch >= std::size_t{width_} * 4;
    if (readable) {
        turn_pixels(static_cast<const std::uint8_t*>(mapped.pData), mapped.RowPitch, width_, height_, rotation_,
                    shown_.data());
    }
    context.Unmap(staging_.get(), 0);
    if (!readable) return false;
    const ShownSize size = shown_size(width_, height_, rotation_);
    context.UpdateSubresource(&target, 0, nullptr, shown_.data(), size.width * 4, 0);
    return true;
}

}  // namespace tavrinel::device::dxgi
