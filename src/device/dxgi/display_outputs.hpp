#pragma once
// The display outputs DXGI enumerates: the list across all adapters, and the search for an output
// on one adapter.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/device_info.hpp"
#include "device/device_selector.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::device::dxgi {

// Every output of every adapter whose description can be read, numbered 0, 1, 2, ... across
// adapters; index 0 is the default. No DXGI factory answers BackendFailure.
Result<std::vector<DeviceInfo>, CaptureError> list_display_outputs();

// The position on the adapter of the output the selector names. Default is 0 without looking.
Result<std::uint32_t, CaptureError> find_output_on_adapter(IDXGIAdapter& adapter, const DeviceSelector& selector);

// The output at the index: InvalidInput when there is none (DXGI_ERROR_NOT_FOUND), BackendFailure
// for any other failure.
Result<platform::ComPtr<IDXGIOutput>, CaptureError> adapter_output_at(IDXGIAdapter& adapter, std::uint32_t index);

// The adapter that owns the device (IDXGIDevice::GetAdapter); BackendFailure when unobtainable.
Result<platform::ComPtr<IDXGIAdapter>, CaptureError> adapter_of_device(ID3D11Device& device);

// An output's DeviceName (32 UTF-16 units) up to its first NUL, as UTF-8 (unpaired surrogates
// become U+FFFD).
std::string wide_name_to_string(const WCHAR (&name)[32]);

}  // namespace tavrinel::device::dxgi
