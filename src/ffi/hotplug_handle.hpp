#pragma once
// The hot-plug handle: the watched classes, what watches them now, and the stopped flag the
// bridge thread shares (the handle's poisoned flag, atomic because the bridge sets it).

#include <atomic>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "device/hotplug_source.hpp"
#include "platform/worker.hpp"
#include "tavrinel/device.h"

namespace tavrinel::ffi {

// Nothing watches: after open, a failed start or unregistering.
struct HotplugPending {};

// A watcher started on the polling thread.
struct HotplugPolling {
    std::unique_ptr<device::HotplugSource> watcher;
};

// The bridge thread runs a watcher of its own and calls the host's callback.
struct HotplugCallback {
    std::unique_ptr<tavrinel::platform::Worker> bridge;
    std::shared_ptr<std::atomic<bool>> stop;     // set to end the bridge
    std::shared_ptr<std::atomic<bool>> faulted;  // set by the bridge when a fault ended it
};

using HotplugState = std::variant<HotplugPending, HotplugPolling, HotplugCallback>;

}  // namespace tavrinel::ffi

struct TavrinelDeviceHotplug {
    explicit TavrinelDeviceHotplug(std::vector<std::uint8_t> f) : filter(std::move(f)) {}
    TavrinelDeviceHotplug(const TavrinelDeviceHotplug&) = delete;
    TavrinelDeviceHotplug& operator=(const TavrinelDeviceHotplug&) = delete;
    // A close that faulted before stopping the bridge still ends and joins it here.
    ~TavrinelDeviceHotplug() {
        if (auto* callback = std::get_if<tavrinel::ffi::HotplugCallback>(&state)) {
            callback->stop->store(true);
            if (callback->bridge) callback->bridge->stop_and_join();
        }
    }

    std::vector<std::uint8_t> filter;
    tavrinel::ffi::HotplugState state;
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
};
