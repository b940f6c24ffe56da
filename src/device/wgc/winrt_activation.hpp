#pragma once
// Activation factories of Windows Runtime classes by name, and whether the system can capture
// windows at all.

#include <cstddef>

#include "platform/com_ptr.hpp"
#include "platform/winrt.hpp"

namespace tavrinel::device::wgc {

// The activation factory of the class named by `length` units of `name` (NUL-terminated), asked
// of the system once per process (platform/activation_factories.hpp).
HRESULT activation_factory(const WCHAR* name, UINT32 length, REFIID iid, void** factory);

// The factory of a class named by a WCHAR literal, as interface T; empty on any failure.
template <class T, std::size_t N>
platform::ComPtr<T> activation_factory(const WCHAR (&name)[N], REFIID iid) {
    platform::ComPtr<T> factory;
    if (FAILED(activation_factory(name, static_cast<UINT32>(N - 1), iid, factory.put_void()))) factory.reset();
    return factory;
}

// GraphicsCaptureSession.IsSupported, and the capture item and frame pool classes there to
// capture with; false when it answers false or cannot be asked, or either class is missing. The
// calling thread must already be in an apartment.
bool graphics_capture_supported();

}  // namespace tavrinel::device::wgc
