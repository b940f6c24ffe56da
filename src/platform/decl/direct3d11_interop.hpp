#pragma once
// The bridge between Direct3D 11 and the Windows Runtime's Direct3D types
// (Windows.Graphics.DirectX.Direct3D11 and its desktop interop), which the mingw-w64 headers do
// not declare. Declared from the documentation, for both builds.

#include <cstddef>
#include <cstdint>

#include "platform/d3d11.hpp"
#include "platform/decl/winrt_foundation.hpp"

#ifndef _WIN32
#include "platform/win32/direct3d11_interop.hpp"
#endif

namespace tavrinel::platform::decl {

// Windows.Graphics.DirectX.DirectXPixelFormat (the DXGI_FORMAT values).
enum class DirectXPixelFormat : std::int32_t { B8G8R8A8UIntNormalized = 87 };

// Windows.Graphics.DirectX.Direct3D11.Direct3DMultisampleDescription and Direct3DSurfaceDescription.
struct Direct3DMultisampleDescription {
    std::int32_t Count;
    std::int32_t Quality;
};
struct Direct3DSurfaceDescription {
    std::int32_t Width;
    std::int32_t Height;
    DirectXPixelFormat Format;
    Direct3DMultisampleDescription MultisampleDescription;
};
static_assert(sizeof(Direct3DSurfaceDescription) == 20);
static_assert(offsetof(Direct3DSurfaceDescription, MultisampleDescription) == 12);

// A Direct3D device as the Windows Runtime takes it.
struct IDirect3DDevice : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Trim() = 0;
};
// {A37624AB-8D5F-4650-9D3E-9EAE3D9BC670}
inline constexpr IID IID_IDirect3DDevice = {
    0xa37624ab, 0x8d5f, 0x4650, {0x9d, 0x3e, 0x9e, 0xae, 0x3d, 0x9b, 0xc6, 0x70}};

// A Direct3D surface as the Windows Runtime hands it out.
struct IDirect3DSurface : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Description(Direct3DSurfaceDescription* description) = 0;
};
// {0BF4A146-13C1-4694-BEE3-7ABF15EAF586}
inline constexpr IID IID_IDirect3DSurface = {
    0x0bf4a146, 0x13c1, 0x4694, {0xbe, 0xe3, 0x7a, 0xbf, 0x15, 0xea, 0xf5, 0x86}};

// The DXGI or Direct3D 11 object behind a Windows Runtime device or surface.
struct IDirect3DDxgiInterfaceAccess : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) = 0;
};
// {A9B3D012-3DF2-4EE3-B8D1-8695F457D3C1}
inline constexpr IID IID_IDirect3DDxgiInterfaceAccess = {
    0xa9b3d012, 0x3df2, 0x4ee3, {0xb8, 0xd1, 0x86, 0x95, 0xf4, 0x57, 0xd3, 0xc1}};

// CreateDirect3D11DeviceFromDXGIDevice (d3d11.dll, Windows 10): the Windows Runtime device over a
// DXGI device. Looked up at run time on Windows, since older systems (and wine) do not export it;
// the Linux stand-in declares the function itself.
using CreateDirect3D11DeviceFromDXGIDeviceFn = HRESULT(WINAPI*)(IDXGIDevice* device, IInspectable** graphics_device);
inline constexpr char kCreateDirect3D11DeviceFromDXGIDevice[] = "CreateDirect3D11DeviceFromDXGIDevice";

}  // namespace tavrinel::platform::decl
