#pragma once
// Which class of audio endpoint an MMDevice endpoint identifier names.

#include <optional>
#include <string_view>

#include "device/device_kind.hpp"

namespace tavrinel::device::hotplug {

// Looks the endpoint up (COM initialised and released on the calling thread) and answers
// AudioInput for a capture endpoint, AudioOutput for a render endpoint, none otherwise. A removed
// endpoint often can no longer be opened: with `removed`, a failed lookup falls back to the data
// flow the identifier itself carries.
std::optional<DeviceKind> endpoint_kind(std::u16string_view id, bool removed);

// The data flow written into an endpoint identifier, "{0.0.F.xxxxxxxx}.{guid}" with F 0 for
// render and 1 for capture; none for any other shape.
std::optional<DeviceKind> endpoint_kind_from_id(std::u16string_view id);

}  // namespace tavrinel::device::hotplug
