#include "device/dxgi/display_outputs.hpp"

#include <optional>

#include "device/name_match.hpp"
#include "platform/d3d/adapters.hpp"
#include "platform/utf16.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::dxgi {

using platform::ComPtr;

namespace {

// The description of the output at the index; none when the walk ends there (no output) or the
// description cannot be read (skipped is false then).
struct WalkedOutput {
    bool exists = false;
    std::optional<std::string> name;
};

WalkedOutput walk_output(IDXGIAdapter& adapter, UINT index) {
    ComPtr<IDXGIOutput> output;
    if (FAILED(adapter.EnumOutputs(index, output.put())) || !output) return {};
    DXGI_OUTPUT_DESC desc{};
    if (FAILED(output->GetDesc(&desc))) return {true, std::nullopt};
    return {true, wide_name_to_string(desc.DeviceName)};
}

}  // namespace

std::string wide_name_to_string(const WCHAR (&name)[32]) {
    return platform::utf16_to_utf8_lossy(platform::wide_view(name, 32));
}

Result<std::vector<DeviceInfo>, CaptureError> list_display_outputs() {
    auto factory = platform::d3d::create_dxgi_factory();
    if (!factory.ok()) return Err(platform::to_family_error<CaptureError>(factory.error()));
    std::vector<DeviceInfo> outputs;
    platform::d3d::walk_adapters(*factory.value().get(), [&](UINT, IDXGIAdapter1& adapter1) {
        ComPtr<IDXGIAdapter> adapter = ComPtr<IDXGIAdapter1>::retain(&adapter1).query<IDXGIAdapter>(IID_IDXGIAdapter);
        if (!adapter) return true;
        for (UINT o = 0;; ++o) {
            WalkedOutput walked = walk_output(*adapter.get(), o);
            if (!walked.exists) break;
            if (!walked.name) continue;
            const auto index = static_cast<std::uint32_t>(outputs.size());
            outputs.push_back(DeviceInfo{DeviceId(DeviceId::Tag::DxgiOutput, *walked.name), *walked.name, index,
                                         index == 0, DeviceKind::Monitor});
        }
        return true;
    });
    return outputs;
}

Result<std::uint32_t, CaptureError> find_output_on_adapter(IDXGIAdapter& adapter, const DeviceSelector& selector) {
    if (std::holds_alternative<DeviceSelector::Default>(selector.choice)) return std::uint32_t{0};
    const DeviceId* id = std::get_if<DeviceId>(&selector.choice);
    if (id != nullptr && id->tag() != DeviceId::Tag::DxgiOutput) return Err(CaptureError::unsupported_configuration());
    for (UINT index = 0;; ++index) {
        WalkedOutput walked = walk_output(adapter, index);
        if (!walked.exists) return Err(CaptureError::invalid_input());
        if (!walked.name) continue;
        const bool matches = id != nullptr
                                 ? *walked.name == id->native()
                                 : name_contains(*walked.name, std::get<DeviceSelector::FriendlyName>(selector.choice).text);
        if (matches) return std::uint32_t{index};
    }
}

Result<ComPtr<IDXGIOutput>, CaptureError> adapter_output_at(IDXGIAdapter& adapter, std::uint32_t index) {
    ComPtr<IDXGIOutput> output;
    const HRESULT hr = adapter.EnumOutputs(index, output.put());
    if (hr == DXGI_ERROR_NOT_FOUND) return Err(CaptureError::invalid_input());
    if (FAILED(hr) || !output) return Err(call_failed(hr, "IDXGIAdapter::EnumOutputs"));
    return output;
}

Result<ComPtr<IDXGIAdapter>, CaptureError> adapter_of_device(ID3D11Device& device) {
    auto adapter = platform::d3d::adapter_of_device(device);
    if (!adapter.ok()) return Err(platform::to_family_error<CaptureError>(adapter.error(), device));
    return std::move(adapter).value();
}

}  // namespace tavrinel::device::dxgi
