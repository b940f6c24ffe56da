#pragma once
// Linux stand-in for COM: IUnknown, apartments, class creation, task memory and the property
// store with its PROPVARIANT helpers, as far as the library calls them.

#include "platform/win32/base.hpp"

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The marker of objects callable from any apartment without marshalling.
struct IAgileObject : IUnknown {};
inline constexpr IID IID_IAgileObject = {
    0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

enum COINIT : DWORD { COINIT_MULTITHREADED = 0x0, COINIT_APARTMENTTHREADED = 0x2 };
enum CLSCTX : DWORD { CLSCTX_INPROC_SERVER = 0x1, CLSCTX_ALL = 0x17 };

HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
void CoUninitialize();

enum APTTYPE : std::int32_t { APTTYPE_CURRENT = -1, APTTYPE_STA = 0, APTTYPE_MTA = 1, APTTYPE_NA = 2, APTTYPE_MAINSTA = 3 };
enum APTTYPEQUALIFIER : std::int32_t { APTTYPEQUALIFIER_NONE = 0, APTTYPEQUALIFIER_IMPLICIT_MTA = 1 };
// The calling thread's apartment; CO_E_NOTINITIALIZED on a thread that entered none.
HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier);

// Keeps the multithreaded apartment, and what is loaded into it, while no thread is in it, until
// the cookie is given back.
struct CO_MTA_USAGE_COOKIE__;
using CO_MTA_USAGE_COOKIE = CO_MTA_USAGE_COOKIE__*;
HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie);
HRESULT CoDecrementMTAUsage(CO_MTA_USAGE_COOKIE cookie);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* object);
LPVOID CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(LPVOID block);

enum VARENUM : VARTYPE { VT_EMPTY = 0, VT_UI4 = 19, VT_LPWSTR = 31, VT_BLOB = 65 };

struct BLOB {
    ULONG cbSize;
    BYTE* pBlobData;
};

struct PROPVARIANT {
    VARTYPE vt;
    USHORT wReserved1;
    USHORT wReserved2;
    USHORT wReserved3;
    union {
        ULONG ulVal;
        LPWSTR pwszVal;
        BLOB blob;
        std::uint64_t reserved[2];
    };
};
static_assert(sizeof(PROPVARIANT) == 24);
using REFPROPVARIANT = const PROPVARIANT&;

inline void PropVariantInit(PROPVARIANT* value) { std::memset(value, 0, sizeof(PROPVARIANT)); }
HRESULT PropVariantClear(PROPVARIANT* value);
HRESULT PropVariantToStringAlloc(REFPROPVARIANT value, PWSTR* out);

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;
inline bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b) {
    return a.fmtid == b.fmtid && a.pid == b.pid;
}

inline constexpr DWORD STGM_READ = 0x0;

struct IPropertyStore : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) = 0;
};
inline constexpr IID IID_IPropertyStore = {
    0x886d8eeb, 0x8cf2, 0x4446, {0x8d, 0x02, 0xcd, 0xba, 0x1d, 0xbd, 0xcf, 0x99}};
