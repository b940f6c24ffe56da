#include "platform/d3d/device.hpp"

namespace tavrinel::platform::d3d {

Result<ComPtr<ID3D11Device>, FailedCall> create_d3d11_device(IDXGIAdapter* adapter, UINT flags,
                                                          std::span<const D3D_FEATURE_LEVEL> levels) {
    const D3D_DRIVER_TYPE driver = adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;
    ComPtr<ID3D11Device> device;
    const HRESULT hr = D3D11CreateDevice(adapter, driver, nullptr, flags, levels.empty() ? nullptr : levels.data(),
                                         static_cast<UINT>(levels.size()), D3D11_SDK_VERSION, device.put(), nullptr,
                                         nullptr);
    if (FAILED(hr) || !device) return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "D3D11CreateDevice"});
    return device;
}

void protect_immediate_context(ID3D11Device& device) {
    ComPtr<ID3D11Multithread> multithread =
        ComPtr<ID3D11Device>::retain(&device).query<ID3D11Multithread>(IID_ID3D11Multithread);
    if (multithread) multithread->SetMultithreadProtected(TRUE);
}

}  // namespace tavrinel::platform::d3d
