#pragma once
// Linux stand-in for IInspectable: its three methods, the string handle and trust levels they
// use, and its interface ID, so the library's agile COM objects build and answer it on Linux.

#include "platform/win32/com.hpp"

struct HSTRING__;
using HSTRING = HSTRING__*;

enum TrustLevel : std::int32_t { BaseTrust = 0, PartialTrust = 1, FullTrust = 2 };

struct IInspectable : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) = 0;
};

inline constexpr IID IID_IInspectable = {
    0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};
