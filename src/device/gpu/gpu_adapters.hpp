#pragma once
// The machine's graphics adapters as DXGI enumerates them, and the Direct3D 11 device that
// capture and encoding share.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::device::gpu {

struct GpuAdapterInfo {
    std::string description;  // UTF-8; unpaired surrogates replaced by U+FFFD
    std::uint64_t dedicated_video_memory = 0;
    std::uint32_t adapter_index = 0;  // position in the EnumAdapters1 walk
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    bool is_hardware = true;  // the software flag is not set

    friend bool operator==(const GpuAdapterInfo&, const GpuAdapterInfo&) = default;
};

// Every adapter in enumeration order; one whose description cannot be read is left out, keeping
// its position. No DXGI factory answers BackendFailure.
Result<std::vector<GpuAdapterInfo>, CaptureError> list_gpu_adapters();

// How tavrinel_gpu_device_create picks the adapter.
enum class AdapterSelection : std::uint8_t {
    DefaultHardware,  // the runtime's default hardware adapter
    ByIndex,          // the adapter at the given enumeration position
};

// Creates the device: no adapter at the index answers InvalidInput; a failing factory, adapter
// query or device creation answers BackendFailure.
Result<platform::ComPtr<ID3D11Device>, CaptureError> gpu_device_create(AdapterSelection selection,
                                                                       std::uint32_t adapter_index,
                                                                       UINT flags);

// D3D11CreateDevice on the adapter (unknown driver type) or, without one, on the default hardware
// adapter, at the runtime's default feature levels, asking only for the device.
Result<platform::ComPtr<ID3D11Device>, CaptureError> d3d11_create_device(IDXGIAdapter* adapter,
                                                                         UINT flags);

}  // namespace tavrinel::device::gpu
