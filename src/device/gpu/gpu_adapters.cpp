#include "device/gpu/gpu_adapters.hpp"

#include "platform/utf16.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::gpu {

using platform::ComPtr;

namespace {

Result<ComPtr<IDXGIFactory1>, CaptureError> create_factory() {
    ComPtr<IDXGIFactory1> factory;
    if (HRESULT hr = CreateDXGIFactory1(IID_IDXGIFactory1, factory.put_void()); FAILED(hr) || !factory) {
        return Err(call_failed(hr, "CreateDXGIFactory1"));
    }
    return factory;
}

GpuAdapterInfo adapter_info(const DXGI_ADAPTER_DESC1& desc, std::uint32_t index) {
    constexpr std::size_t kUnits = sizeof(desc.Description) / sizeof(desc.Description[0]);
    GpuAdapterInfo info;
    info.description = platform::utf16_to_utf8_lossy(platform::wide_view(desc.Description, kUnits));
    info.dedicated_video_memory = desc.DedicatedVideoMemory;
    info.adapter_index = index;
    info.vendor_id = desc.VendorId;
    info.device_id = desc.DeviceId;
    info.is_hardware = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) == 0;
    return info;
}

}  // namespace

Result<std::vector<GpuAdapterInfo>, CaptureError> list_gpu_adapters() {
    auto factory = create_factory();
    if (!factory.ok()) return Err(factory.error());
    std::vector<GpuAdapterInfo> adapters;
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory.value()->EnumAdapters1(index, adapter.put())) || !adapter) break;
        DXGI_ADAPTER_DESC1 desc{};
        if (FAILED(adapter->GetDesc1(&desc))) continue;
        adapters.push_back(adapter_info(desc, index));
    }
    return adapters;
}

Result<ComPtr<ID3D11Device>, CaptureError> d3d11_create_device(IDXGIAdapter* adapter, UINT flags) {
    const D3D_DRIVER_TYPE driver = adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;
    ComPtr<ID3D11Device> device;
    const HRESULT hr = D3D11CreateDevice(adapter, driver, nullptr, flags, nullptr, 0,
                                         D3D11_SDK_VERSION, device.put(), nullptr, nullptr);
    if (FAILED(hr) || !device) return Err(call_failed(hr, "D3D11CreateDevice"));
    return device;
}

Result<ComPtr<ID3D11Device>, CaptureError> gpu_device_create(AdapterSelection selection,
                                                             std::uint32_t adapter_index, UINT flags) {
    if (selection == AdapterSelection::DefaultHardware) return d3d11_create_device(nullptr, flags);
    auto factory = create_factory();
    if (!factory.ok()) return Err(factory.error());
    ComPtr<IDXGIAdapter1> adapter1;
    if (HRESULT hr = factory.value()->EnumAdapters1(adapter_index, adapter1.put()); FAILED(hr) || !adapter1) {
        return Err(CaptureError::invalid_input().with_cause(hr, "IDXGIFactory1::EnumAdapters1"));
    }
    ComPtr<IDXGIAdapter> adapter = adapter1.query<IDXGIAdapter>(IID_IDXGIAdapter);
    if (!adapter) return Err(CaptureError::backend_failure().at("QueryInterface(IDXGIAdapter)"));
    return d3d11_create_device(adapter.get(), flags);
}

}  // namespace tavrinel::device::gpu
