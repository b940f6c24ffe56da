#pragma once
// The C record of a hot-plug event.

#include "device/hotplug_event.hpp"
#include "tavrinel/device.h"

namespace tavrinel::ffi {

// Kind and class as numbers; the identifier's text form in a new NUL-terminated allocation, or
// NULL when the event has none or its text holds a NUL byte.
void hotplug_event_to_c(const device::HotplugEvent& event, TavrinelHotplugEvent& record);

}  // namespace tavrinel::ffi
