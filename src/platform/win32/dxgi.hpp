#pragma once
// Linux stand-in for DXGI adapter enumeration, as far as the library calls it. The adapter
// description keeps its Windows layout.

#include <cstddef>

#include "platform/win32/com.hpp"

inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = hresult_of(0x887A0002u);
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = hresult_of(0x887A0001u);

enum DXGI_ADAPTER_FLAG : UINT {
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2,
};

struct DXGI_ADAPTER_DESC1 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};
static_assert(sizeof(DXGI_ADAPTER_DESC1) == 312);
static_assert(offsetof(DXGI_ADAPTER_DESC1, VendorId) == 256);
static_assert(offsetof(DXGI_ADAPTER_DESC1, DedicatedVideoMemory) == 272);
static_assert(offsetof(DXGI_ADAPTER_DESC1, AdapterLuid) == 296);
static_assert(offsetof(DXGI_ADAPTER_DESC1, Flags) == 304);

struct IDXGIAdapter : IUnknown {};

struct IDXGIAdapter1 : IDXGIAdapter {
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;
};

struct IDXGIFactory1 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) = 0;
};

HRESULT CreateDXGIFactory1(REFIID riid, void** factory);

// Finds the adapter a device was made on (DXGI 1.4).
struct IDXGIFactory4 : IDXGIFactory1 {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID luid, REFIID riid, void** adapter) = 0;
};

HRESULT CreateDXGIFactory2(UINT flags, REFIID riid, void** factory);

enum DXGI_FORMAT : std::int32_t {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_NV12 = 103,
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

inline constexpr IID IID_IDXGIAdapter = {
    0x2411e7e1, 0x12ac, 0x4ccf, {0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0}};
inline constexpr IID IID_IDXGIAdapter1 = {
    0x29038f61, 0x3839, 0x4626, {0x91, 0xfd, 0x08, 0x68, 0x79, 0x01, 0x1a, 0x05}};
inline constexpr IID IID_IDXGIFactory1 = {
    0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
inline constexpr IID IID_IDXGIFactory4 = {
    0x1bc6ea02, 0xef36, 0x464f, {0xbf, 0x0c, 0x21, 0xca, 0x39, 0xe5, 0x16, 0x8a}};
