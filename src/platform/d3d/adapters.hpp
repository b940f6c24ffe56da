#pragma once
// The machine's graphics adapters as DXGI hands them out: the factory, the walk over its adapters,
// the adapter of a LUID and the adapter that owns a Direct3D 11 device. Failures name the failing
// call with its HRESULT (E_POINTER where a call succeeded without handing anything out).

#include <concepts>

#include "core/result.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"
#include "platform/failed_call.hpp"

namespace tavrinel::platform::d3d {

// CreateDXGIFactory1.
Result<ComPtr<IDXGIFactory1>, FailedCall> create_dxgi_factory();

// Calls visit(index, adapter) for each adapter EnumAdapters1 hands out, in order, until it hands
// out none or visit answers false.
template <std::predicate<UINT, IDXGIAdapter1&> Visit>
void walk_adapters(IDXGIFactory1& factory, Visit&& visit) {
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory.EnumAdapters1(index, adapter.put())) || !adapter) return;
        if (!visit(index, *adapter.get())) return;
    }
}

// The adapter with the LUID, through a DXGI 1.4 factory (CreateDXGIFactory2, EnumAdapterByLuid).
Result<ComPtr<IDXGIAdapter>, FailedCall> adapter_by_luid(LUID luid);

// The adapter that owns the device (IDXGIDevice::GetAdapter).
Result<ComPtr<IDXGIAdapter>, FailedCall> adapter_of_device(ID3D11Device& device);

}  // namespace tavrinel::platform::d3d
