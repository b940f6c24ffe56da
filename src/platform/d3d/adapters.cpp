#include "platform/d3d/adapters.hpp"

#include "platform/d3d12.hpp"

namespace tavrinel::platform::d3d {

Result<ComPtr<IDXGIFactory1>, FailedCall> create_dxgi_factory() {
    ComPtr<IDXGIFactory1> factory;
    const HRESULT hr = CreateDXGIFactory1(IID_IDXGIFactory1, factory.put_void());
    if (FAILED(hr) || !factory) return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "CreateDXGIFactory1"});
    return factory;
}

Result<ComPtr<IDXGIAdapter>, FailedCall> adapter_by_luid(LUID luid) {
    ComPtr<IDXGIFactory4> factory;
    HRESULT hr = CreateDXGIFactory2(0, IID_IDXGIFactory4, factory.put_void());
    if (FAILED(hr) || !factory) return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "CreateDXGIFactory2"});
    ComPtr<IDXGIAdapter> adapter;
    hr = factory->EnumAdapterByLuid(luid, IID_IDXGIAdapter, adapter.put_void());
    if (FAILED(hr) || !adapter) return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "IDXGIFactory4::EnumAdapterByLuid"});
    return adapter;
}

Result<ComPtr<IDXGIAdapter>, FailedCall> adapter_of_device(ID3D11Device& device) {
    ComPtr<IDXGIDevice> dxgi;
    HRESULT hr = device.QueryInterface(IID_IDXGIDevice, dxgi.put_void());
    if (FAILED(hr) || !dxgi) return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "QueryInterface(IDXGIDevice)"});
    ComPtr<IDXGIAdapter> adapter;
    hr = dxgi->GetAdapter(adapter.put());
    if (FAILED(hr) || !adapter) return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "IDXGIDevice::GetAdapter"});
    return adapter;
}

}  // namespace tavrinel::platform::d3d
