#pragma once
// The thread "tavrinel-device-hotplug-bridge": it runs a watcher of its own and hands each event
// to the host's callback.

#include <chrono>
#include <cstdint>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "ffi/hotplug_handle.hpp"
#include "platform/clock.hpp"

namespace tavrinel::ffi {

// How long the bridge waits for an event before it looks whether it is to stop.
inline constexpr std::chrono::milliseconds kHotplugBridgeIdle{50};

// Starts the bridge for the handle's classes; BackendFailure when the thread cannot start. The
// bridge sets `stopped` when its watcher cannot start or fails.
Result<HotplugCallback, device::CaptureError> hotplug_bridge_start(const TavrinelDeviceHotplug& handle,
                                                                   TavrinelHotplugCallback callback, void* user_data,
                                                                   platform::Clock& clock = platform::system_clock());

// In the callback state: stops and joins the bridge; the state becomes pending. Answers 0, or the
// fault code after a fault of the bridge (the stopped flag is then set). Other states: 0.
std::int32_t hotplug_bridge_stop(TavrinelDeviceHotplug& handle);

}  // namespace tavrinel::ffi
