#pragma once
// Which device an open request wants, and the rules every backend resolves it by.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/device_id.hpp"

namespace tavrinel::device {

struct DeviceSelector {
    // The backend's default device.
    struct Default {
        friend bool operator==(const Default&, const Default&) = default;
    };
    // A text searched, ignoring case, inside device friendly names.
    struct FriendlyName {
        std::string text;
        friend bool operator==(const FriendlyName&, const FriendlyName&) = default;
    };

    std::variant<Default, DeviceId, FriendlyName> choice;

    friend bool operator==(const DeviceSelector&, const DeviceSelector&) = default;
};

// One of a backend's devices as enumerated: its native identifier and friendly name, each absent
// when it could not be read (such a device is passed over).
struct SelectableDevice {
    std::optional<std::string> native_id;
    std::optional<std::string> name;
};

// Resolves an Id or FriendlyName selector to a position among the backend's devices (Default is
// the backend's own rule):
// - Id: a tag other than the backend's answers UnsupportedConfiguration; the first device whose
//   native identifier equals the id's byte for byte, else InvalidInput.
// - FriendlyName: the first device whose lower-cased name contains the lower-cased text, else
//   InvalidInput.
Result<std::size_t, CaptureError> resolve_selector(const DeviceSelector& selector,
                                                   DeviceId::Tag backend_tag,
                                                   std::span<const SelectableDevice> devices);

}  // namespace tavrinel::device
