#pragma once
// Linux stand-in for Direct3D 11 device creation, textures and copies, as far as the library calls
// them.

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

enum D3D11_USAGE : std::int32_t {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

enum D3D11_BIND_FLAG : UINT {
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DECODER = 0x200,
};

enum D3D11_RESOURCE_MISC_FLAG : UINT {
    D3D11_RESOURCE_MISC_SHARED = 0x2,
    D3D11_RESOURCE_MISC_SHARED_NTHANDLE = 0x800,
};

enum D3D11_QUERY : std::int32_t { D3D11_QUERY_EVENT = 0 };

struct D3D11_QUERY_DESC {
    D3D11_QUERY Query;
    UINT MiscFlags;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};
static_assert(sizeof(D3D11_TEXTURE2D_DESC) == 44);

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

struct ID3D11Device;

// What every resource shares: the device it was made on.
struct ID3D11DeviceChild : IUnknown {
    virtual void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) = 0;
};
struct ID3D11Resource : ID3D11DeviceChild {};

struct ID3D11Texture2D : ID3D11Resource {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

// Work whose completion the GPU reports (queries).
struct ID3D11Asynchronous : ID3D11DeviceChild {
    virtual UINT STDMETHODCALLTYPE GetDataSize() = 0;
};
struct ID3D11Query : ID3D11Asynchronous {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_QUERY_DESC* desc) = 0;
};

struct ID3D11DeviceContext : IUnknown {
    virtual void STDMETHODCALLTYPE End(ID3D11Asynchronous* async) = 0;
    // S_OK with the data once the GPU reached the query, S_FALSE before.
    virtual HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous* async, void* data, UINT size, UINT flags) = 0;
    virtual void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* destination, UINT destination_subresource,
                                                         UINT x, UINT y, UINT z, ID3D11Resource* source,
                                                         UINT source_subresource, const D3D11_BOX* box) = 0;
    virtual void STDMETHODCALLTYPE CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
};

struct ID3D11Device : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                                      const D3D11_SUBRESOURCE_DATA* initial_data,
                                                      ID3D11Texture2D** texture) = 0;
    virtual void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) = 0;
    // S_OK while the device works; once removed, why (DXGI_ERROR_DEVICE_REMOVED, _HUNG, _RESET, ...).
    virtual HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() = 0;
};

// Direct3D 11.1: opens a resource shared through an NT handle.
struct ID3D11Device1 : ID3D11Device {
    virtual HRESULT STDMETHODCALLTYPE OpenSharedResource1(HANDLE resource, REFIID riid, void** object) = 0;
};

// Serialises the device's immediate context between threads (d3d11_4.h); the same methods, in the
// same order and under the same IID, as ID3D10Multithread.
struct ID3D11Multithread : IUnknown {
    virtual void STDMETHODCALLTYPE Enter() = 0;
    virtual void STDMETHODCALLTYPE Leave() = 0;
    virtual BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL protect) = 0;
    virtual BOOL STDMETHODCALLTYPE GetMultithreadProtected() = 0;
};

inline constexpr IID IID_ID3D11Device = {
    0xdb6f6ddb, 0xac77, 0x4e88, {0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1, 0x40}};
inline constexpr IID IID_ID3D11Device1 = {
    0xa04bfb29, 0x08ef, 0x43d6, {0xa4, 0x9c, 0xa9, 0xbd, 0xbd, 0xcb, 0xe6, 0x86}};
inline constexpr IID IID_ID3D11Resource = {
    0xdc8e63f3, 0xd12b, 0x4952, {0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a, 0x86, 0x2d}};
inline constexpr IID IID_ID3D11Texture2D = {
    0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}};
inline constexpr IID IID_ID3D11Query = {
    0xd6c00747, 0x87b7, 0x425e, {0xb8, 0x4d, 0x44, 0xd1, 0x08, 0x56, 0x0a, 0xfd}};
inline constexpr IID IID_ID3D11Asynchronous = {
    0x4b35d0cd, 0x1e15, 0x4258, {0x9c, 0x98, 0x1b, 0x13, 0x33, 0xf6, 0xdd, 0x3b}};
inline constexpr IID IID_ID3D11Multithread = {
    0x9b7e4e00, 0x342c, 0x4106, {0xa1, 0x9f, 0x4f, 0x27, 0x04, 0xf6, 0x89, 0xf0}};

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* feature_levels, UINT level_count,
                          UINT sdk_version, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context);
