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
    return opened;
}

Result<ComPtr<ID3D11Texture2D>, CaptureError> create_bgra_texture(ID3D11Device& device, std::uint32_t width,
                                                                 std::uint32_t height) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    ComPtr<ID3D11Texture2D> texture;
    if (HRESULT hr = device.CreateTexture2D(&desc, nullptr, texture.put()); FAILED(hr) || !texture) {
        return Err(platform::to_family_error<CaptureError>(hr, "ID3D11Device::CreateTexture2D", device));
    }
    return texture;
}

}  // namespace tavrinel::device::dxgi
