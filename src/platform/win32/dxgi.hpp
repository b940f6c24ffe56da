#pragma once
// Linux stand-in for DXGI adapter and output enumeration and desktop duplication, as far as the
// library calls them. The descriptions keep their Windows layouts.

#include <cstddef>

#include "platform/win32/com.hpp"

inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = hresult_of(0x887A0002u);
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = hresult_of(0x887A0001u);
// The device was physically removed or its driver upgraded (REMOVED), or it failed from a badly
// formed command (RESET): every later call on it fails and the application must make a new one.
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = hresult_of(0x887A0005u);
inline constexpr HRESULT DXGI_ERROR_DEVICE_RESET = hresult_of(0x887A0007u);
inline constexpr HRESULT DXGI_ERROR_ACCESS_LOST = hresult_of(0x887A0026u);
inline constexpr HRESULT DXGI_ERROR_WAIT_TIMEOUT = hresult_of(0x887A0027u);
inline constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = hresult_of(0x887A0022u);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = hresult_of(0x887A0004u);
inline constexpr HRESULT DXGI_ERROR_SESSION_DISCONNECTED = hresult_of(0x887A0028u);

enum DXGI_FORMAT : std::int32_t {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_NV12 = 103,
};

enum DXGI_MODE_ROTATION : std::int32_t {
    DXGI_MODE_ROTATION_UNSPECIFIED = 0,
    DXGI_MODE_ROTATION_IDENTITY = 1,
    DXGI_MODE_ROTATION_ROTATE90 = 2,
    DXGI_MODE_ROTATION_ROTATE180 = 3,
    DXGI_MODE_ROTATION_ROTATE270 = 4,
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    std::int32_t ScanlineOrdering;
    std::int32_t Scaling;
};
static_assert(sizeof(DXGI_MODE_DESC) == 28);

struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};
static_assert(sizeof(DXGI_OUTPUT_DESC) == 96);
static_assert(offsetof(DXGI_OUTPUT_DESC, Monitor) == 88);

struct DXGI_OUTDUPL_DESC {
    DXGI_MODE_DESC ModeDesc;
    DXGI_MODE_ROTATION Rotation;
    BOOL DesktopImageInSystemMemory;
};
static_assert(sizeof(DXGI_OUTDUPL_DESC) == 36);

struct DXGI_OUTDUPL_POINTER_POSITION {
    POINT Position;
    BOOL Visible;
};

struct DXGI_OUTDUPL_FRAME_INFO {
    LARGE_INTEGER LastPresentTime;
    LARGE_INTEGER LastMouseUpdateTime;
    UINT AccumulatedFrames;
    BOOL RectsCoalesced;
    BOOL ProtectedContentMaskedOut;
    DXGI_OUTDUPL_POINTER_POSITION PointerPosition;
    UINT TotalMetadataBufferSize;
    UINT PointerShapeBufferSize;
};
static_assert(sizeof(DXGI_OUTDUPL_FRAME_INFO) == 48);

enum DXGI_ADAPTER_FLAG : UINT {
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2,
};

struct DXGI_ADAPTER_DESC {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
};
static_assert(sizeof(DXGI_ADAPTER_DESC) == 304);
static_assert(offsetof(DXGI_ADAPTER_DESC, AdapterLuid) == 296);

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

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};

inline constexpr DWORD DXGI_SHARED_RESOURCE_READ = 0x80000000;
inline constexpr DWORD DXGI_SHARED_RESOURCE_WRITE = 0x1;

struct IDXGIResource : IUnknown {};

// DXGI 1.2: a resource made with D3D11_RESOURCE_MISC_SHARED_NTHANDLE shared through an NT handle.
struct IDXGIResource1 : IDXGIResource {
    virtual HRESULT STDMETHODCALLTYPE CreateSharedHandle(const SECURITY_ATTRIBUTES* attributes, DWORD access,
                                                         LPCWSTR name, HANDLE* handle) = 0;
};

struct IDXGIOutputDuplication : IUnknown {
    virtual void STDMETHODCALLTYPE GetDesc(DXGI_OUTDUPL_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* info,
                                                       IDXGIResource** resource) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseFrame() = 0;
};

struct IDXGIOutput : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
};

struct IDXGIOutput1 : IDXGIOutput {
    virtual HRESULT STDMETHODCALLTYPE DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) = 0;
};

struct IDXGIAdapter : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
};

struct IDXGIDevice : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter** adapter) = 0;
};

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

inline constexpr IID IID_IDXGIAdapter = {
    0x2411e7e1, 0x12ac, 0x4ccf, {0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0}};
inline constexpr IID IID_IDXGIAdapter1 = {
    0x29038f61, 0x3839, 0x4626, {0x91, 0xfd, 0x08, 0x68, 0x79, 0x01, 0x1a, 0x05}};
inline constexpr IID IID_IDXGIFactory1 = {
    0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
inline constexpr IID IID_IDXGIFactory4 = {
    0x1bc6ea02, 0xef36, 0x464f, {0xbf, 0x0c, 0x21, 0xca, 0x39, 0xe5, 0x16, 0x8a}};
inline constexpr IID IID_IDXGIDevice = {
    0x54ec77fa, 0x1377, 0x44e6, {0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c}};
inline constexpr IID IID_IDXGIOutput = {
    0xae02eedb, 0xc735, 0x4690, {0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02, 0x13, 0xaa}};
inline constexpr IID IID_IDXGIOutput1 = {
    0x00cddea8, 0x939b, 0x4b83, {0xa3, 0x40, 0xa6, 0x85, 0x22, 0x66, 0x66, 0xcc}};
inline constexpr IID IID_IDXGIResource = {
    0x035f3ab4, 0x482e, 0x4e50, {0xb4, 0x1f, 0x8a, 0x7f, 0x8b, 0xd8, 0x96, 0x0b}};
inline constexpr IID IID_IDXGIResource1 = {
    0x30961379, 0x4609, 0x4a41, {0x99, 0x8e, 0x54, 0xfe, 0x56, 0x7e, 0xe0, 0xc1}};
inline constexpr IID IID_IDXGIOutputDuplication = {
    0x191cfac3, 0xa341, 0x470d, {0xb2, 0x6e, 0xa8, 0x64, 0xf4, 0x28, 0x31, 0x9c}};
