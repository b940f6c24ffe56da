#pragma once
// Direct3D 12 resources shared with Direct3D 11 through NT handles: the Direct3D 12 device and
// resource, DXGI adapters by LUID, and Direct3D 11.1's shared-resource opening.

#include "platform/d3d11.hpp"

#ifdef _WIN32
#include <d3d11_1.h>
#include <d3d12.h>
#include <dxgi1_4.h>
#else
#include "platform/win32/d3d12.hpp"
#endif

namespace tavrinel::platform {

// The device's adapter. GetAdapterLuid returns a structure, so under the Windows x64 convention of
// COM methods it fills the caller's result through a hidden pointer, as declared here.
inline LUID adapter_luid(ID3D12Device& device) {
    LUID luid{};
    device.GetAdapterLuid(&luid);
    return luid;
}

}  // namespace tavrinel::platform
