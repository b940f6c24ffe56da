#include "device/dxgi/output_duplication.hpp"

#include "device/dxgi/display_outputs.hpp"

namespace tavrinel::device::dxgi {

using platform::ComPtr;

Result<OpenedDuplication, CaptureError> duplicate_output(ID3D11Device& device, std::uint32_t output_index) {
    auto adapter = adapter_of_device(device);
    if (!adapter.ok()) return Err(adapter.error());
    ComPtr<IDXGIOutput> output;
    if (HRESULT hr = adapter.value()->EnumOutputs(output_index, output.put()); FAILED(hr) || !output) {
        return Err(CaptureError::invalid_input().with_cause(hr, "IDXGIAdapter::EnumOutputs"));
    }
    ComPtr<IDXGIOutput1> output1 = output.query<IDXGIOutput1>(IID_IDXGIOutput1);
    if (!output1) return Err(CaptureError::backend_failure().at("QueryInterface(IDXGIOutput1)"));
    OpenedDuplication opened;
    if (HRESULT hr = output1->DuplicateOutput(&device, opened.duplication.put()); FAILED(hr) || !opened.duplication) {
        return Err(CaptureError::access_denied().with_cause(hr, "IDXGIOutput1::DuplicateOutput"));
    }
    DXGI_OUTDUPL_DESC desc{};
    opened.duplication->GetDesc(&desc);
    if (desc.ModeDesc.Width == 0 || desc.ModeDesc.Height == 0) {
        return Err(CaptureError::backend_failure().at("IDXGIOutputDuplication::GetDesc"));
    }
    opened.width = desc.ModeDesc.Width;
    opened.height = desc.ModeDesc.Height;
    opened.rotation = desc.Rotation;
    return opened;
}

}  // namespace tavrinel::device::dxgi
