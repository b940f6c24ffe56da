#include "device/wasapi/audio_endpoint_list.hpp"

#include "device/name_match.hpp"
#include "device/wasapi/endpoint_enumerator.hpp"
#include "platform/com_init_guard.hpp"
#include "platform/com_ptr.hpp"
#include "platform/utf16.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::wasapi {

using platform::ComPtr;

namespace {

// A task-memory string as UTF-8; none when null or not valid UTF-16. The string is freed.
std::optional<std::string> take_text(LPWSTR text) {
    if (text == nullptr) return std::nullopt;
    std::optional<std::string> out = platform::utf16_to_utf8(platform::wide_view(text));
    CoTaskMemFree(text);
    return out;
}

std::optional<std::string> endpoint_id(IMMDevice& endpoint) {
    LPWSTR id = nullptr;
    if (FAILED(endpoint.GetId(&id))) {
        CoTaskMemFree(id);
        return std::nullopt;
    }
    return take_text(id);
}

std::optional<std::string> read_property(IPropertyStore& store, REFPROPERTYKEY key) {
    PROPVARIANT value;
    PropVariantInit(&value);
    if (FAILED(store.GetValue(key, &value))) {
        PropVariantClear(&value);
        return std::nullopt;
    }
    PWSTR text = nullptr;
    const HRESULT hr = PropVariantToStringAlloc(value, &text);
    PropVariantClear(&value);
    if (FAILED(hr)) {
        CoTaskMemFree(text);
        return std::nullopt;
    }
    // A property the endpoint lacks reads as VT_EMPTY, which converts to "": absent, not a name,
    // or a missing friendly name would list the endpoint as " (interface)".
    std::optional<std::string> read = take_text(text);
    if (read && read->empty()) return std::nullopt;
    return read;
}

std::optional<std::string> default_endpoint_id(IMMDeviceEnumerator& enumerator, EDataFlow flow) {
    ComPtr<IMMDevice> endpoint;
    if (FAILED(enumerator.GetDefaultAudioEndpoint(flow, eConsole, endpoint.put())) || !endpoint) {
        return std::nullopt;
    }
    return endpoint_id(*endpoint.get());
}

}  // namespace

std::optional<std::string> endpoint_display_name(IMMDevice& endpoint) {
    ComPtr<IPropertyStore> store;
    if (FAILED(endpoint.OpenPropertyStore(STGM_READ, store.put())) || !store) return std::nullopt;
    std::optional<std::string> friendly = read_property(*store.get(), PKEY_Device_FriendlyName);
    std::optional<std::string> interface_name =
        read_property(*store.get(), PKEY_DeviceInterface_FriendlyName);
    if (!friendly) return interface_name;
    if (!interface_name || name_contains(*friendly, *interface_name)) return friendly;
    return *friendly + " (" + *interface_name + ")";
}

Result<ActiveEndpoints, CaptureError> active_endpoints(IMMDeviceEnumerator& enumerator, EDataFlow flow) {
    ActiveEndpoints active;
    if (HRESULT hr = enumerator.EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, active.collection.put());
        FAILED(hr) || !active.collection) {
        return Err(call_failed(hr, "IMMDeviceEnumerator::EnumAudioEndpoints"));
    }
    if (HRESULT hr = active.collection->GetCount(&active.count); FAILED(hr)) {
        return Err(call_failed(hr, "IMMDeviceCollection::GetCount"));
    }
    return active;
}

Result<std::vector<DeviceInfo>, CaptureError> list_audio_endpoints(EDataFlow flow, DeviceKind kind) {
    std::int32_t entered = S_OK;
    auto com = platform::ComInitGuard::enter_multithreaded(&entered);
    if (!com) return Err(call_failed(entered, "CoInitializeEx"));

    ComPtr<IMMDeviceEnumerator> enumerator = create_endpoint_enumerator();
    if (!enumerator) return Err(CaptureError::backend_failure().at("CoCreateInstance(MMDeviceEnumerator)"));
    const std::optional<std::string> default_id = default_endpoint_id(*enumerator.get(), flow);

    auto active = active_endpoints(*enumerator.get(), flow);
    if (!active.ok()) return Err(active.error());
    const ComPtr<IMMDeviceCollection>& collection = active.value().collection;
    const UINT count = active.value().count;

    std::vector<DeviceInfo> endpoints;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IMMDevice> endpoint;
        if (FAILED(collection->Item(i, endpoint.put())) || !endpoint) continue;
        std::optional<std::string> id = endpoint_id(*endpoint.get());
        if (!id) continue;
        const bool is_default = default_id && *default_id == *id;
        std::string name = endpoint_display_name(*endpoint.get()).value_or("");
        endpoints.push_back({DeviceId(DeviceId::Tag::Wasapi, std::move(*id)), std::move(name), i,
                             is_default, kind});
    }
    return endpoints;
}

}  // namespace tavrinel::device::wasapi
