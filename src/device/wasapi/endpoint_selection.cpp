#include "device/wasapi/endpoint_selection.hpp"

#include <vector>

#include "device/wasapi/audio_endpoint_list.hpp"
#include "platform/utf16.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::wasapi {

using platform::ComPtr;

namespace {

std::optional<std::string> endpoint_native_id(IMMDevice& endpoint) {
    LPWSTR id = nullptr;
    const HRESULT hr = endpoint.GetId(&id);
    std::optional<std::string> text;
    if (SUCCEEDED(hr) && id != nullptr) text = platform::utf16_to_utf8(platform::wide_view(id));
    CoTaskMemFree(id);
    return text;
}

Result<ComPtr<IMMDevice>, CaptureError> default_endpoint(IMMDeviceEnumerator& enumerator, EDataFlow flow) {
    ComPtr<IMMDevice> endpoint;
    if (HRESULT hr = enumerator.GetDefaultAudioEndpoint(flow, eConsole, endpoint.put()); FAILED(hr) || !endpoint) {
        return Err(CaptureError::access_denied().with_cause(hr, "IMMDeviceEnumerator::GetDefaultAudioEndpoint"));
    }
    return endpoint;
}

}  // namespace

Result<ComPtr<IMMDevice>, CaptureError> open_endpoint(IMMDeviceEnumerator& enumerator, EDataFlow flow,
                                                     const DeviceSelector& selector) {
    if (std::holds_alternative<DeviceSelector::Default>(selector.choice)) {
        return default_endpoint(enumerator, flow);
    }
    if (const auto* id = std::get_if<DeviceId>(&selector.choice); id != nullptr && id->tag() != DeviceId::Tag::Wasapi) {
        return Err(CaptureError::unsupported_configuration());
    }
    auto active = active_endpoints(enumerator, flow);
    if (!active.ok()) return Err(active.error());
    const ComPtr<IMMDeviceCollection>& collection = active.value().collection;
    const UINT count = active.value().count;
    const bool by_name = std::holds_alternative<DeviceSelector::FriendlyName>(selector.choice);
    std::vector<ComPtr<IMMDevice>> endpoints;
    std::vector<SelectableDevice> selectable;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IMMDevice> endpoint;
        if (FAILED(collection->Item(i, endpoint.put())) || !endpoint) continue;
        SelectableDevice entry;
        if (by_name) {
            entry.name = endpoint_display_name(*endpoint.get());
        } else {
            entry.native_id = endpoint_native_id(*endpoint.get());
        }
        endpoints.push_back(std::move(endpoint));
        selectable.push_back(std::move(entry));
    }
    auto chosen = resolve_selector(selector, DeviceId::Tag::Wasapi, selectable);
    if (!chosen.ok()) return Err(chosen.error());
    return endpoints[chosen.value()];
}

}  // namespace tavrinel::device::wasapi
