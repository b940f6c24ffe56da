#pragma once
// The GPU device behind the C interface: a state handle (the device, then the poisoned flag).

#include "ffi/handles.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"
#include "tavrinel/gpu.h"

namespace tavrinel::ffi {

struct GpuDeviceState {
    explicit GpuDeviceState(platform::ComPtr<ID3D11Device> d) : device(std::move(d)), pointer(device.get()) {}

    platform::ComPtr<ID3D11Device> device;  // the handle's own reference
    ID3D11Device* pointer;                  // what tavrinel_gpu_device_handle lends out
};

}  // namespace tavrinel::ffi

struct TavrinelGpuDevice : tavrinel::ffi::StateHandle<tavrinel::ffi::GpuDeviceState> {
    using StateHandle::StateHandle;
};
