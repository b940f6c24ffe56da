#pragma once
// Linux stand-in for Direct3D 11 device creation, as far as the library calls it.

#include "platform/win32/dxgi.hpp"

enum D3D_DRIVER_TYPE : std::int32_t {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL : std::int32_t {
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
};

enum D3D11_CREATE_DEVICE_FLAG : UINT {
    D3D11_CREATE_DEVICE_DEBUG = 0x2,
    D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
    D3D11_CREATE_DEVICE_VIDEO_SUPPORT = 0x800,
};

inline constexpr UINT D3D11_SDK_VERSION = 7;

struct ID3D11DeviceContext : IUnknown {};
struct ID3D11Device : IUnknown {};

// What every resource shares: the device it was made on.
struct ID3D11DeviceChild : IUnknown {
    virtual void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) = 0;
};
struct ID3D11Resource : ID3D11DeviceChild {};
struct ID3D11Texture2D : ID3D11Resource {};

// Direct3D 11.1: opens a resource shared through an NT handle.
struct ID3D11Device1 : ID3D11Device {
    virtual HRESULT STDMETHODCALLTYPE OpenSharedResource1(HANDLE resource, REFIID riid, void** object) = 0;
};

inline constexpr IID IID_ID3D11Device = {
    0xdb6f6ddb, 0xac77, 0x4e88, {0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1, 0x40}};
inline constexpr IID IID_ID3D11Device1 = {
    0xa04bfb29, 0x08ef, 0x43d6, {0xa4, 0x9c, 0xa9, 0xbd, 0xbd, 0xcb, 0xe6, 0x86}};
inline constexpr IID IID_ID3D11Resource = {
    0xdc8e63f3, 0xd12b, 0x4952, {0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a, 0x86, 0x2d}};
inline constexpr IID IID_ID3D11Texture2D = {
    0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}};

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* feature_levels, UINT level_count,
                          UINT sdk_version, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context);
