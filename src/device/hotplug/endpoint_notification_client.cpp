#include "device/hotplug/endpoint_notification_client.hpp"

#include <algorithm>

#include "device/hotplug/endpoint_kind.hpp"
#include "platform/utf16.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::hotplug {

platform::ComPtr<IMMNotificationClient> EndpointNotificationClient::make(
    std::vector<std::uint8_t> filter, std::shared_ptr<HotplugQueue> queue) {
    return AgileComObject::make<EndpointNotificationClient>(std::move(filter), std::move(queue));
}

bool EndpointNotificationClient::watched(DeviceKind kind) const {
    return std::find(filter_.begin(), filter_.end(), static_cast<std::uint8_t>(kind)) != filter_.end();
}

void EndpointNotificationClient::endpoint_changed(HotplugEventKind kind, LPCWSTR id) {
    if (id == nullptr) return;
    const std::u16string_view wide = platform::wide_view(id);
    std::optional<std::string> text = platform::utf16_to_utf8(wide);
    if (!text) return;
    const std::optional<DeviceKind> device_class = endpoint_kind(wide, kind == HotplugEventKind::Removed);
    if (!device_class || !watched(*device_class)) return;
    queue_->push({kind, *device_class, DeviceId(DeviceId::Tag::Wasapi, std::move(*text))});
}

HRESULT STDMETHODCALLTYPE EndpointNotificationClient::OnDeviceStateChanged(LPCWSTR id, DWORD) {
    try {
        endpoint_changed(HotplugEventKind::StateChanged, id);
    } catch (...) {  // a system thread must not see an exception; the event is lost
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointNotificationClient::OnDeviceAdded(LPCWSTR id) {
    try {
        endpoint_changed(HotplugEventKind::Added, id);
    } catch (...) {
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointNotificationClient::OnDeviceRemoved(LPCWSTR id) {
    try {
        endpoint_changed(HotplugEventKind::Removed, id);
    } catch (...) {
    }
    return S_OK;
}

// Only the console role is reported; no device lookup is made.
HRESULT STDMETHODCALLTYPE EndpointNotificationClient::OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                                             LPCWSTR default_id) {
    try {
        if (role != eConsole || (flow != eRender && flow != eCapture)) return S_OK;
        const DeviceKind device_class = flow == eCapture ? DeviceKind::AudioInput : DeviceKind::AudioOutput;
        if (!watched(device_class)) return S_OK;
        HotplugEvent event{HotplugEventKind::DefaultChanged, device_class, std::nullopt};
        if (default_id != nullptr) {
            if (auto text = platform::utf16_to_utf8(platform::wide_view(default_id))) {
                event.device = DeviceId(DeviceId::Tag::Wasapi, std::move(*text));
            }
        }
        queue_->push(std::move(event));
    } catch (...) {
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointNotificationClient::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) {
    return S_OK;
}

}  // namespace tavrinel::device::hotplug
