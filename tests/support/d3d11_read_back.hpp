#pragma once
// What the CPU reads of a Direct3D 11 texture through a staging copy, for tests on the machine's
// own Direct3D 11 (Windows, or wine; the Linux stand-in has no mapping).

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::testing {

// `rows` rows of `row_bytes` each from the start of the texture's first subresource (NV12: the
// luma rows, then the chroma rows); empty when the copy cannot be made or mapped.
inline std::vector<std::uint8_t> read_back_rows(ID3D11Device& device, ID3D11Texture2D* texture, UINT rows,
                                                UINT row_bytes) {
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    platform::ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device.CreateTexture2D(&desc, nullptr, staging.put()))) return {};
    platform::ComPtr<ID3D11DeviceContext> context;
    device.GetImmediateContext(context.put());
    context->CopyResource(staging.get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped))) return {};
    std::vector<std::uint8_t> out(std::size_t{rows} * row_bytes);
    for (UINT r = 0; r < rows; ++r) {
        std::memcpy(out.data() + std::size_t{r} * row_bytes,
                    static_cast<const std::uint8_t*>(mapped.pData) + std::size_t{r} * mapped.RowPitch, row_bytes);
    }
    context->Unmap(staging.get(), 0);
    return out;
}

}  // namespace tavrinel::testing
