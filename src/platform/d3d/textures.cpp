#include "platform/d3d/textures.hpp"

#include "platform/d3d12.hpp"

namespace tavrinel::platform::d3d {

D3D11_TEXTURE2D_DESC texture_desc(std::uint32_t width, std::uint32_t height, DXGI_FORMAT format, D3D11_USAGE usage,
                                  UINT bind_flags, UINT cpu_access) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = usage;
    desc.BindFlags = bind_flags;
    desc.CPUAccessFlags = cpu_access;
    desc.MiscFlags = 0;
    return desc;
}

D3D11_TEXTURE2D_DESC bgra_texture_desc(std::uint32_t width, std::uint32_t height) {
    return texture_desc(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0);
}

Result<ComPtr<ID3D11Texture2D>, FailedCall> create_texture(ID3D11Device& device, const D3D11_TEXTURE2D_DESC& desc) {
    ComPtr<ID3D11Texture2D> texture;
    const HRESULT hr = device.CreateTexture2D(&desc, nullptr, texture.put());
    if (FAILED(hr) || !texture) return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "ID3D11Device::CreateTexture2D"});
    return texture;
}

Result<ComPtr<ID3D11Texture2D>, FailedCall> open_shared_texture(ID3D11Device& device, HANDLE handle) {
    auto device1 = ComPtr<ID3D11Device>::retain(&device).query<ID3D11Device1>(IID_ID3D11Device1);
    if (!device1) return Err(FailedCall{E_NOINTERFACE, "QueryInterface(ID3D11Device1)"});
    ComPtr<ID3D11Resource> resource;
    const HRESULT hr = device1->OpenSharedResource1(handle, IID_ID3D11Resource, resource.put_void());
    if (FAILED(hr) || !resource) {
        return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "ID3D11Device1::OpenSharedResource1"});
    }
    auto texture = resource.query<ID3D11Texture2D>(IID_ID3D11Texture2D);
    if (!texture) return Err(FailedCall{E_NOINTERFACE, "QueryInterface(ID3D11Texture2D)"});
    return texture;
}

}  // namespace tavrinel::platform::d3d
