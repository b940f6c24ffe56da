#pragma once
// The MMDevice enumerator every audio path starts from.

#include "platform/com_ptr.hpp"
#include "platform/mmdevice.hpp"

namespace tavrinel::device::wasapi {

// A new in-process MMDeviceEnumerator; empty when it cannot be created. COM must be initialised
// on the calling thread.
platform::ComPtr<IMMDeviceEnumerator> create_endpoint_enumerator();

}  // namespace tavrinel::device::wasapi
