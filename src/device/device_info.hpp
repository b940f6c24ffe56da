#pragma once
// One entry of a device list.

#include <cstdint>
#include <string>

#include "device/device_id.hpp"
#include "device/device_kind.hpp"

namespace tavrinel::device {

struct DeviceInfo {
    DeviceId id;
    std::string name;  // the friendly name (UTF-8); empty when the platform gives none
    // Position in the platform enumeration the list was built from; skipped devices use up their
    // position too, so indexes can have gaps.
    std::uint32_t index = 0;
    bool is_default = false;
    DeviceKind kind = DeviceKind::Camera;

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

}  // namespace tavrinel::device
