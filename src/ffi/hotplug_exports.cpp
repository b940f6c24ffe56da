// The hot-plug watcher exports (device family): a handle that polls a watcher of its own or hands
// events to a callback on the bridge thread.


#include "device/hotplug/hotplug_watcher.hpp"
#include "ffi/device_status.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/hotplug_bridge.hpp"
#include "ffi/hotplug_event_record.hpp"
#include "ffi/hotplug_handle.hpp"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = DeviceFamily;

namespace {

// A class value the contract reserves as invalid.
constexpr std::int32_t kReservedClass = 255;

// Pending: starts a watcher on this thread; an error leaves the handle pending.
std::int32_t ensure_watching(TavrinelDeviceHotplug& h) {
    if (!std::holds_alternative<HotplugPending>(h.state)) return Family::kOk;
    auto started = device::hotplug::hotplug_watcher_start(h.filter);
    if (!started.ok()) return capture_error_status(started.error());
    h.state = HotplugPolling{std::move(started).value()};
    return Family::kOk;
}

std::int32_t poll(TavrinelDeviceHotplug& h, TavrinelHotplugEvent& record, std::uint8_t& has_event) {
    if (std::holds_alternative<HotplugCallback>(h.state)) return TAVRINEL_DEVICE_EVENTS_GO_TO_CALLBACK;
    if (const std::int32_t status = ensure_watching(h); status != Family::kOk) return status;
    auto polled = std::get<HotplugPolling>(h.state).watcher->poll_event();
    if (!polled.ok()) return capture_error_status(polled.error());
    if (!polled.value()) {
        has_event = 0;
        return Family::kOk;
    }
    hotplug_event_to_c(*polled.value(), record);
    has_event = 1;
    return Family::kOk;
}

std::int32_t register_callback(TavrinelDeviceHotplug& h, TavrinelHotplugCallback callback, void* user_data) {
    if (std::holds_alternative<HotplugCallback>(h.state)) return TAVRINEL_DEVICE_CALLBACK_ALREADY_REGISTERED;
    // Events the polling watcher still holds are not carried over.
    if (auto* polling = std::get_if<HotplugPolling>(&h.state)) (void)polling->watcher->close();
    auto bridge = hotplug_bridge_start(h, callback, user_data);
    if (!bridge.ok()) return TAVRINEL_DEVICE_BACKEND_FAILURE;
    h.state = std::move(bridge).value();
    return Family::kOk;
}

}  // namespace

extern "C" {

TAVRINEL_API std::int32_t tavrinel_device_hotplug_open(const std::int32_t* classes, std::size_t count,
                                                       TavrinelDeviceHotplug** out_handle) noexcept {
    if (out_handle == nullptr || bad_data(classes, count)) return Family::kInvalidArgument;
    *out_handle = nullptr;
    return guarded<Family>([&]() -> std::int32_t {
        std::vector<std::uint8_t> filter;
        for (std::size_t i = 0; i < count; ++i) {
            if (classes[i] == kReservedClass) return TAVRINEL_DEVICE_INVALID_INPUT;
            filter.push_back(static_cast<std::uint8_t>(classes[i] & 0xFF));
        }
        *out_handle = std::make_unique<TavrinelDeviceHotplug>(std::move(filter)).release();
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_device_hotplug_poll_event(TavrinelDeviceHotplug* handle,
                                                             TavrinelHotplugEvent* event,
                                                             std::uint8_t* has_event) noexcept {
    if (any_null({handle, event, has_event})) return Family::kInvalidArgument;
    if (handle->stopped->load()) return Family::kPoisoned;
    const std::int32_t status = guarded<Family>([&] { return poll(*handle, *event, *has_event); });
    if (status == Family::kFault) handle->stopped->store(true);
    return status;
}

TAVRINEL_API std::int32_t tavrinel_device_hotplug_register_callback(TavrinelDeviceHotplug* handle,
                                                                    TavrinelHotplugCallback callback,
                                                                    void* user_data) noexcept {
    if (handle == nullptr || callback == nullptr) return Family::kInvalidArgument;
    if (handle->stopped->load()) return Family::kPoisoned;
    return guarded<Family>([&] { return register_callback(*handle, callback, user_data); });
}

TAVRINEL_API std::int32_t tavrinel_device_hotplug_unregister_callback(TavrinelDeviceHotplug* handle) noexcept {
    if (handle == nullptr) return Family::kInvalidArgument;
    return guarded<Family>([&] { return hotplug_bridge_stop(*handle); });
}

TAVRINEL_API std::int32_t tavrinel_device_hotplug_close(TavrinelDeviceHotplug* handle) noexcept {
    return close<Family>(handle, [](TavrinelDeviceHotplug& h) -> std::int32_t {
        const std::int32_t bridge_status = hotplug_bridge_stop(h);
        if (auto* polling = std::get_if<HotplugPolling>(&h.state)) {
            if (!polling->watcher->close().ok()) return TAVRINEL_DEVICE_BACKEND_FAILURE;
        }
        return bridge_status;
    });
}

}
