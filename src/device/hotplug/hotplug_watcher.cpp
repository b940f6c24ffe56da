#include "device/hotplug/hotplug_watcher.hpp"

#include "device/hotplug/endpoint_notification_client.hpp"
#include "device/wasapi/endpoint_enumerator.hpp"
#include "platform/com_init_guard.hpp"

namespace tavrinel::device::hotplug {

using platform::ComPtr;
using wasapi::create_endpoint_enumerator;

Result<std::optional<HotplugEvent>, CaptureError> HotplugWatcher::poll_event() {
    if (!enumerator_) return Err(CaptureError::session_closed());
    return queue_->pop();
}

void HotplugWatcher::wait_event(std::chrono::nanoseconds limit, platform::Clock& clock) {
    if (enumerator_) (void)queue_->wait(limit, clock);
}

Status<CaptureError> HotplugWatcher::close() {
    if (!enumerator_) return {};
    ComPtr<IMMDeviceEnumerator> enumerator = std::move(enumerator_);
    enumerator_.reset();
    // The enumerator lives in the multithreaded apartment; this thread joins it for the call.
    auto com = platform::ComInitGuard::enter_multithreaded();
    const HRESULT hr = enumerator->UnregisterEndpointNotificationCallback(client_.get());
    enumerator.reset();
    client_.reset();
    queue_.reset();
    if (FAILED(hr)) return Err(call_failed(hr, "IMMDeviceEnumerator::UnregisterEndpointNotificationCallback"));
    return {};
}

Result<std::unique_ptr<HotplugSource>, CaptureError> hotplug_watcher_start(std::vector<std::uint8_t> filter) {
    if (filter.empty()) return Err(CaptureError::invalid_input());
    for (std::uint8_t device_class : filter) {
        if (device_class != static_cast<std::uint8_t>(DeviceKind::AudioInput) &&
            device_class != static_cast<std::uint8_t>(DeviceKind::AudioOutput)) {
            return Err(CaptureError::unsupported_configuration());
        }
    }
    std::int32_t entered = S_OK;
    auto com = platform::ComInitGuard::enter_multithreaded(&entered);
    if (!com) return Err(call_failed(entered, "CoInitializeEx"));
    ComPtr<IMMDeviceEnumerator> enumerator = create_endpoint_enumerator();
    if (!enumerator) return Err(CaptureError::backend_failure().at("CoCreateInstance(MMDeviceEnumerator)"));
    auto queue = std::make_shared<HotplugQueue>();
    ComPtr<IMMNotificationClient> client = EndpointNotificationClient::make(std::move(filter), queue);
    if (HRESULT hr = enumerator->RegisterEndpointNotificationCallback(client.get()); FAILED(hr)) {
        return Err(call_failed(hr, "IMMDeviceEnumerator::RegisterEndpointNotificationCallback"));
    }
    return std::unique_ptr<HotplugSource>(
        std::make_unique<HotplugWatcher>(std::move(enumerator), std::move(client), std::move(queue)));
}

}  // namespace tavrinel::device::hotplug
