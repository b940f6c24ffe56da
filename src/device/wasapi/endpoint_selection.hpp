#pragma once
// Which endpoint of a data flow an open request means.

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/device_selector.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mmdevice.hpp"

namespace tavrinel::device::wasapi {

// Default: the console default endpoint of the flow (none, or any failure: AccessDenied).
// Id: a Wasapi id among the active endpoints, byte for byte (another tag:
// UnsupportedConfiguration). FriendlyName: the first active endpoint whose display name contains
// the text, ignoring case. Enumeration failures: BackendFailure; nothing matching: InvalidInput.
Result<platform::ComPtr<IMMDevice>, CaptureError> open_endpoint(IMMDeviceEnumerator& enumerator, EDataFlow flow,
                                                               const DeviceSelector& selector);

}  // namespace tavrinel::device::wasapi
