#include "ffi/hotplug_bridge.hpp"

#include "device/hotplug/hotplug_watcher.hpp"
#include "ffi/family.hpp"
#include "device/capture_error.hpp"
#include "ffi/hotplug_event_record.hpp"
#include "platform/worker.hpp"

namespace tavrinel::ffi {

namespace {

struct BridgeArguments {
    std::vector<std::uint8_t> filter;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<bool>> faulted;
    std::shared_ptr<std::atomic<bool>> stopped;
    TavrinelHotplugCallback callback;
    void* user_data;
    platform::Clock* clock;
};

// The bridge's own record: its text is freed after the call, also when the callback throws,
// unless the callback already released it (which leaves NULL behind).
struct DeliveredRecord {
    TavrinelHotplugEvent record{};
    DeliveredRecord() = default;
    DeliveredRecord(const DeliveredRecord&) = delete;
    DeliveredRecord& operator=(const DeliveredRecord&) = delete;
    ~DeliveredRecord() { tavrinel_device_hotplug_event_free(&record); }
};

void deliver(const BridgeArguments& args, device::HotplugEvent&& event) {
    DeliveredRecord delivered;
    hotplug_event_to_c(event, delivered.record);
    args.callback(args.user_data, &delivered.record);
}

void bridge_loop(const BridgeArguments& args) {
    auto started = device::hotplug::hotplug_watcher_start(args.filter);
    if (!started.ok()) {
        args.stopped->store(true);
        return;
    }
    std::unique_ptr<device::HotplugSource> watcher = std::move(started).value();
    while (!args.stop->load()) {
        auto polled = watcher->poll_event();
        if (!polled.ok()) {
            args.stopped->store(true);
            break;
        }
        if (!polled.value()) {
            watcher->wait_event(kHotplugBridgeIdle, *args.clock);
            continue;
        }
        deliver(args, std::move(*polled.value()));
    }
    (void)watcher->close();
}

void bridge_main(const BridgeArguments& args) {
    try {
        bridge_loop(args);
    } catch (...) {
        args.faulted->store(true);
    }
}

}  // namespace

Result<HotplugCallback, device::CaptureError> hotplug_bridge_start(const TavrinelDeviceHotplug& handle,
                                                                   TavrinelHotplugCallback callback, void* user_data,
                                                                   platform::Clock& clock) {
    HotplugCallback state;
    state.stop = std::make_shared<std::atomic<bool>>(false);
    state.faulted = std::make_shared<std::atomic<bool>>(false);
    BridgeArguments args{handle.filter, state.stop, state.faulted, handle.stopped, callback, user_data, &clock};
    // The bridge has nothing to report before it runs: it answers its start at once, and a watcher
    // that cannot start sets the handle's stopped flag instead.
    auto started = platform::Worker::start<bool, device::CaptureError>(
        "tavrinel-device-hotplug-bridge", platform::Apartment::Optional,
        [args = std::move(args)](platform::WorkerStart<bool, device::CaptureError>& start) {
            start.answer(true);
            bridge_main(args);
        });
    if (!started.ok()) return Err(started.error());
    state.bridge = std::move(started.value().worker);
    return state;
}

std::int32_t hotplug_bridge_stop(TavrinelDeviceHotplug& handle) {
    auto* bridge = std::get_if<HotplugCallback>(&handle.state);
    if (bridge == nullptr) return DeviceFamily::kOk;
    bridge->stop->store(true);
    if (bridge->bridge) bridge->bridge->stop_and_join();
    const bool faulted = bridge->faulted->load();
    handle.state = HotplugPending{};
    if (!faulted) return DeviceFamily::kOk;
    handle.stopped->store(true);
    return DeviceFamily::kFault;
}

}  // namespace tavrinel::ffi
