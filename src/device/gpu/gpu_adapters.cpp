#include "device/gpu/gpu_adapters.hpp"

#include "platform/d3d/adapters.hpp"
#include "platform/d3d/device.hpp"
#include "platform/utf16.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::gpu {

using platform::ComPtr;

namespace {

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
    auto factory = platform::d3d::create_dxgi_factory();
    if (!factory.ok()) return Err(platform::to_family_error<CaptureError>(factory.error()));
    std::vector<GpuAdapterInfo> adapters;
    platform::d3d::walk_adapters(*factory.value().get(), [&](UINT index, IDXGIAdapter1& adapter) {
        DXGI_ADAPTER_DESC1 desc{};
        if (SUCCEEDED(adapter.GetDesc1(&desc))) adapters.push_back(adapter_info(desc, index));
        return true;
    });
    return adapters;
}

Result<ComPtr<ID3D11Device>, CaptureError> d3d11_create_device(IDXGIAdapter* adapter, UINT flags) {
    auto device = platform::d3d::create_d3d11_device(adapter, flags);
    if (!device.ok()) return Err(platform::to_family_error<CaptureError>(device.error()));
    return std::move(device).value();
}

Result<ComPtr<ID3D11Device>, CaptureError> gpu_device_create(AdapterSelection selection,
                                                             std::uint32_t adapter_index, UINT flags) {
    if (selection == AdapterSelection::DefaultHardware) return d3d11_create_device(nullptr, flags);
    auto factory = platform::d3d::create_dxgi_factory();
    if (!factory.ok()) return Err(platform::to_family_error<CaptureError>(factory.error()));
    ComPtr<IDXGIAdapter1> adapter1;
    if (HRESULT hr = factory.value()->EnumAdapters1(adapter_index, adapter1.put()); FAILED(hr) || !adapter1) {
        return Err(CaptureError::invalid_input().with_cause(hr, "IDXGIFactory1::EnumAdapters1"));
    }
    ComPtr<IDXGIAdapter> adapter = adapter1.query<IDXGIAdapter>(IID_IDXGIAdapter);
    if (!adapter) return Err(CaptureError::backend_failure().at("QueryInterface(IDXGIAdapter)"));
    return d3d11_create_device(adapter.get(), flags);
}

}  // namespace tavrinel::device::gpu
