#pragma once
// Direct3D 11 textures: creation from a description, the BGRA texture captures hand out, and a
// texture another device shares through an NT handle. Failures name the failing call with its HRESULT
// (E_POINTER where a call succeeded without handing anything out, E_NOINTERFACE where the object
// lacks the interface asked for).

#include <cstdint>

#include "core/result.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"
#include "platform/failed_call.hpp"

namespace tavrinel::platform::d3d {

// A width x height texture of one mip, one slice and one sample, with the given format, usage,
// bind flags and CPU access, and no misc flags.
D3D11_TEXTURE2D_DESC texture_desc(std::uint32_t width, std::uint32_t height, DXGI_FORMAT format, D3D11_USAGE usage,
                                  UINT bind_flags, UINT cpu_access);
// A width x height B8G8R8A8_UNORM texture: one mip, one slice, default usage, shader resource.
D3D11_TEXTURE2D_DESC bgra_texture_desc(std::uint32_t width, std::uint32_t height);

// ID3D11Device::CreateTexture2D without initial data.
Result<ComPtr<ID3D11Texture2D>, FailedCall> create_texture(ID3D11Device& device, const D3D11_TEXTURE2D_DESC& desc);

// The texture behind a shared NT handle, opened on the device (ID3D11Device1::OpenSharedResource1).
// The handle stays the caller's.
Result<ComPtr<ID3D11Texture2D>, FailedCall> open_shared_texture(ID3D11Device& device, HANDLE handle);

}  // namespace tavrinel::platform::d3d
