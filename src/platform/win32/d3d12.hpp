#pragma once
// Linux stand-in for the Direct3D 12 device calls that share a texture with Direct3D 11: committed
// resources in a shared heap, NT shared handles and the device's adapter LUID, with the structure
// layouts of 64-bit Windows.

#include <cstddef>

#include "platform/win32/dxgi.hpp"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};

inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

BOOL CloseHandle(HANDLE handle);

enum D3D12_HEAP_TYPE : std::int32_t { D3D12_HEAP_TYPE_DEFAULT = 1 };
enum D3D12_CPU_PAGE_PROPERTY : std::int32_t { D3D12_CPU_PAGE_PROPERTY_UNKNOWN = 0 };
enum D3D12_MEMORY_POOL : std::int32_t { D3D12_MEMORY_POOL_UNKNOWN = 0 };
enum D3D12_HEAP_FLAGS : std::int32_t { D3D12_HEAP_FLAG_NONE = 0, D3D12_HEAP_FLAG_SHARED = 0x1 };
enum D3D12_RESOURCE_DIMENSION : std::int32_t { D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3 };
enum D3D12_TEXTURE_LAYOUT : std::int32_t { D3D12_TEXTURE_LAYOUT_UNKNOWN = 0 };
enum D3D12_RESOURCE_FLAGS : std::int32_t {
    D3D12_RESOURCE_FLAG_NONE = 0,
    D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1,
};
enum D3D12_RESOURCE_STATES : std::int32_t { D3D12_RESOURCE_STATE_COMMON = 0 };

struct D3D12_HEAP_PROPERTIES {
    D3D12_HEAP_TYPE Type;
    D3D12_CPU_PAGE_PROPERTY CPUPageProperty;
    D3D12_MEMORY_POOL MemoryPoolPreference;
    UINT CreationNodeMask;
    UINT VisibleNodeMask;
};
static_assert(sizeof(D3D12_HEAP_PROPERTIES) == 20);

struct D3D12_RESOURCE_DESC {
    D3D12_RESOURCE_DIMENSION Dimension;
    UINT64 Alignment;
    UINT64 Width;
    UINT Height;
    std::uint16_t DepthOrArraySize;
    std::uint16_t MipLevels;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D12_TEXTURE_LAYOUT Layout;
    D3D12_RESOURCE_FLAGS Flags;
};
static_assert(sizeof(D3D12_RESOURCE_DESC) == 56);
static_assert(offsetof(D3D12_RESOURCE_DESC, Format) == 32);

struct D3D12_CLEAR_VALUE;

struct ID3D12DeviceChild : IUnknown {};
struct ID3D12Resource : ID3D12DeviceChild {};

struct ID3D12Device : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCommittedResource(
        const D3D12_HEAP_PROPERTIES* heap_properties, D3D12_HEAP_FLAGS heap_flags,
        const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initial_state,
        const D3D12_CLEAR_VALUE* optimized_clear_value, REFIID riid, void** resource) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild* object,
                                                         const SECURITY_ATTRIBUTES* attributes,
                                                         DWORD access, const WCHAR* name,
                                                         HANDLE* handle) = 0;
    virtual LUID STDMETHODCALLTYPE GetAdapterLuid() = 0;
};

inline constexpr IID IID_ID3D12Device = {
    0x189819f1, 0x1db6, 0x4b57, {0xbe, 0x54, 0x18, 0x21, 0x33, 0x9b, 0x85, 0xf7}};
inline constexpr IID IID_ID3D12Resource = {
    0x696442be, 0xa72e, 0x4059, {0xbc, 0x79, 0x5b, 0x5c, 0x98, 0x04, 0x0f, 0xad}};
