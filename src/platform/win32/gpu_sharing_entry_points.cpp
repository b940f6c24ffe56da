// The Linux stand-in's entry points for sharing textures between Direct3D 12 and Direct3D 11:
// routed to the registry; with nothing registered DXGI 1.3 is absent and every handle closes.
#ifndef _WIN32

#include "platform/win32/d3d12.hpp"
#include "platform/win32/registry.hpp"

using namespace tavrinel::platform::win32;

HRESULT CreateDXGIFactory2(UINT flags, REFIID riid, void** factory) {
    if (factory == nullptr) return E_POINTER;
    *factory = nullptr;
    auto hook = with_registry([](Registry& r) { return r.create_dxgi_factory2; });
    return hook ? hook(flags, riid, factory) : kModuleNotFound;
}

BOOL CloseHandle(HANDLE handle) {
    auto hook = with_registry([](Registry& r) { return r.close_handle; });
    return hook ? hook(handle) : 1;
}

#endif
