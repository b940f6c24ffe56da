#pragma once
// One audio-endpoint change, as the hot-plug watcher reports it.

#include <cstdint>
#include <optional>

#include "device/device_id.hpp"
#include "device/device_kind.hpp"

namespace tavrinel::device {

enum class HotplugEventKind : std::uint8_t {
    Added = 0,
    Removed = 1,
    DefaultChanged = 2,
    StateChanged = 3,
};

struct HotplugEvent {
    HotplugEventKind kind = HotplugEventKind::Added;
    DeviceKind device_class = DeviceKind::AudioInput;
    // A Wasapi identifier; absent only for a default change without a usable default endpoint.
    std::optional<DeviceId> device;

    friend bool operator==(const HotplugEvent&, const HotplugEvent&) = default;
};

}  // namespace tavrinel::device
