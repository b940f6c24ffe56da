#include "platform/d3d/adapters.hpp"

#include "platform/d3d12.hpp"

namespace tavrinel::platform::d3d {

Result<ComPtr<IDXGIFactory1>, HRESULT> create_dxgi_factory() {
    ComPtr<IDXGIFactory1> factory;
    const HRESULT hr = CreateDXGIFactory1(IID_IDXGIFactory1, factory.put_void());
    if (FAILED(hr)) return Err(hr);
    if (!factory) return Err(E_POINTER);
    return factory;
}

Result<ComPtr<IDXGIAdapter>, HRESULT> adapter_by_luid(LUID luid) {
    ComPtr<IDXGIFactory4> factory;
    HRESULT hr = CreateDXGIFactory2(0, IID_IDXGIFactory4, factory.put_void());
    if (FAILED(hr)) return Err(hr);
    if (!factory) return Err(E_POINTER);
    ComPtr<IDXGIAdapter> adapter;
    hr = factory->EnumAdapterByLuid(luid, IID_IDXGIAdapter, adapter.put_void());
    if (FAILED(hr)) return Err(hr);
    if (!adapter) return Err(E_POINTER);
    return adapter;
}

Result<ComPtr<IDXGIAdapter>, HRESULT> adapter_of_device(ID3D11Device& device) {
    ComPtr<IDXGIDevice> dxgi;
    HRESULT hr = device.QueryInterface(IID_IDXGIDevice, dxgi.put_void());
    if (FAILED(hr)) return Err(hr);
    if (!dxgi) return Err(E_POINTER);
    ComPtr<IDXGIAdapter> adapter;
    hr = dxgi->GetAdapter(adapter.put());
    if (FAILED(hr)) return Err(hr);
    if (!adapter) return Err(E_POINTER);
    return adapter;
}

}  // namespace tavrinel::platform::d3d
