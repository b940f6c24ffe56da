#pragma once
// Linux stand-in for the Windows base types, codes and GUIDs the library uses. Same names, same
// sizes as on 64-bit Windows; WCHAR is char16_t here (wchar_t is 32-bit on Linux).

#include <cstddef>
#include <cstdint>
#include <cstring>

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using UINT8 = std::uint8_t;
using UCHAR = std::uint8_t;
using USHORT = std::uint16_t;
using SIZE_T = std::size_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using HANDLE = void*;
using HMODULE = void*;
using LPVOID = void*;
using VARTYPE = std::uint16_t;

#define STDMETHODCALLTYPE
#define WINAPI
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
static_assert(sizeof(LUID) == 8);

constexpr HRESULT hresult_of(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = hresult_of(0x8000FFFFu);
inline constexpr HRESULT E_NOTIMPL = hresult_of(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = hresult_of(0x80004002u);
inline constexpr HRESULT E_POINTER = hresult_of(0x80004003u);
inline constexpr HRESULT E_FAIL = hresult_of(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = hresult_of(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = hresult_of(0x80070057u);
inline constexpr HRESULT RPC_E_CHANGED_MODE = hresult_of(0x80010106u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult_of(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = hresult_of(0x800401F0u);

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;

constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    return code == 0 ? S_OK : hresult_of((code & 0xFFFFu) | 0x80070000u);
}

// Window, monitor and geometry types (desktop capture).
struct HWND__;
using HWND = HWND__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
static_assert(sizeof(RECT) == 16);

struct POINT {
    LONG x;
    LONG y;
};
static_assert(sizeof(POINT) == 8);

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    std::int64_t QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

inline constexpr HRESULT E_ACCESSDENIED = hresult_of(0x80070005u);
