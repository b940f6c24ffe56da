#pragma once
// Weak references of the Windows Runtime (IWeakReferenceSource, IWeakReference), which the
// mingw-w64 headers do not declare; declared from the documentation on both systems.

#include "platform/runtime_object.hpp"

namespace tavrinel::platform::decl {

struct IWeakReference : IUnknown {
    // The object as `riid` while it is alive; S_OK with NULL once it is gone.
    virtual HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** object) = 0;
};

struct IWeakReferenceSource : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** reference) = 0;
};

inline constexpr IID IID_IWeakReference = {0x00000037, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IWeakReferenceSource = {0x00000038, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace tavrinel::platform::decl
