#pragma once
// A failed platform call as the error of a backend family: a lost device (a removed or reset
// graphics device, an invalidated audio endpoint) becomes the family's lost-device kind, any other
// failure its backend failure, both keeping the call's HRESULT and name.

#include <cstdint>
#include <string_view>

#include "core/backend_error.hpp"
#include "platform/failed_call.hpp"

struct ID3D11Device;

namespace tavrinel::platform {

// DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_RESET, AUDCLNT_E_DEVICE_INVALIDATED.
bool is_device_lost(std::int32_t hr);
// The removed device's own reason (GetDeviceRemovedReason) when it gives one, else `hr`.
std::int32_t removal_reason(ID3D11Device& device, std::int32_t hr);

// `step`: the call's fixed name, e.g. "IMFTransform::ProcessInput".
template <class Error>
Error to_family_error(std::int32_t hr, std::string_view step) {
    const typename Error::Kind kind = is_device_lost(hr) ? Error::Family::kLostDevice : Error::Kind::BackendFailure;
    return Error(kind).with_cause(hr, step);
}

// The same, where the Direct3D 11 device under the call is at hand: a lost device gives the
// device's removal reason as the native code.
template <class Error>
Error to_family_error(std::int32_t hr, std::string_view step, ID3D11Device& device) {
    Error error = to_family_error<Error>(hr, step);
    return is_device_lost(hr) ? error.with_cause(removal_reason(device, hr), step) : error;
}

template <class Error>
Error to_family_error(const FailedCall& call) {
    return to_family_error<Error>(call.hr, call.step);
}

template <class Error>
Error to_family_error(const FailedCall& call, ID3D11Device& device) {
    return to_family_error<Error>(call.hr, call.step, device);
}

}  // namespace tavrinel::platform
