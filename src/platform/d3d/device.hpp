#pragma once
// Direct3D 11 devices: creation on an adapter, and the protection of a device whose immediate
// context more than one thread uses.

#include <span>

#include "core/result.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"
#include "platform/failed_call.hpp"

namespace tavrinel::platform::d3d {

// D3D11CreateDevice on the adapter (unknown driver type) or, without one, on the default hardware
// adapter, asking only for the device. No levels: the runtime's default feature levels. Failure
// names the call with its HRESULT (E_POINTER when it handed out no device).
Result<ComPtr<ID3D11Device>, FailedCall> create_d3d11_device(IDXGIAdapter* adapter, UINT flags,
                                                          std::span<const D3D_FEATURE_LEVEL> levels = {});

// Turns on the device's serialisation of its immediate context (ID3D11Multithread), for a context
// used from more than one thread. A device without the interface is left as it is.
void protect_immediate_context(ID3D11Device& device);

}  // namespace tavrinel::platform::d3d
