// The Linux stand-in's entry points for sharing textures between Direct3D 12 and Direct3D 11 and
// for the events Direct3D 12 fences signal: routed to the registry; with nothing registered DXGI
// 1.3 is absent, every handle closes, no event can be made and a wait fails.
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

HANDLE CreateEventW(const SECURITY_ATTRIBUTES*, BOOL manual_reset, BOOL initial_state, LPCWSTR) {
    auto hook = with_registry([](Registry& r) { return r.create_event; });
    return hook ? hook(manual_reset, initial_state) : nullptr;
}

BOOL SetEvent(HANDLE event) {
    auto hook = with_registry([](Registry& r) { return r.set_event; });
    return hook ? hook(event) : 0;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto hook = with_registry([](Registry& r) { return r.wait_for_single_object; });
    return hook ? hook(handle, milliseconds) : WAIT_FAILED;
}

#endif
