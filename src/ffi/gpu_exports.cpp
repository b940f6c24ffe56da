// GPU adapter listing and the Direct3D 11 device (device family). Every call enumerates afresh
// and keeps no state of its own.

#include "device/gpu/gpu_adapters.hpp"
#include "ffi/device_status.hpp"
#include "ffi/family.hpp"
#include "ffi/gpu_device_handle.hpp"
#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "tavrinel/gpu.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = DeviceFamily;

namespace {

void adapter_to_c(const device::gpu::GpuAdapterInfo& info, TavrinelGpuAdapter& record) {
    record.adapter_index = info.adapter_index;
    record.vendor_id = info.vendor_id;
    record.device_id = info.device_id;
    record.dedicated_video_memory = info.dedicated_video_memory;
    record.is_hardware = info.is_hardware ? 1 : 0;
    // The text is the one field that owns memory. Setting it last means that a failure here leaves
    // nothing in this record to release.
    record.description = hand_out_text(info.description);
}

// Gives back what adapter_to_c allocated; hand_out_array takes the two as a pair because these
// records own their text.
void release_adapter(TavrinelGpuAdapter& record) { release_block(record.description); }

UINT creation_flags(const TavrinelGpuDeviceConfig& config) {
    constexpr UINT kVideoSupport = 0x800;  // D3D11_CREATE_DEVICE_VIDEO_SUPPORT
    constexpr UINT kDebug = 0x2;           // D3D11_CREATE_DEVICE_DEBUG
    // Any non-zero field counts as set, and both together give 0x802.
    return (config.video_support != 0 ? kVideoSupport : 0) | (config.debug_layer != 0 ? kDebug : 0);
}

}  // namespace

extern "C" {

TAVRINEL_API std::int32_t tavrinel_gpu_adapter_list(TavrinelGpuAdapter** out_adapters,
                                                    std::size_t* out_count) noexcept {
    // Nothing is written when either pointer is NULL, so a count passed along with a NULL array
    // pointer keeps its old value.
    if (any_null({out_adapters, out_count})) return Family::kInvalidArgument;
    *out_adapters = nullptr;
    *out_count = 0;
    return guarded<Family>([&]() -> std::int32_t {
        const auto adapters = device::gpu::list_gpu_adapters();
        // The outs were emptied before the guard, so an error or a fault leaves NULL and 0.
        if (!adapters.ok()) return capture_error_status(adapters.error());
        hand_out_array(adapters.value(), out_adapters, out_count, adapter_to_c, release_adapter);
        return Family::kOk;
    });
}

// A caught fault answers the backend-failure status here, not the family's fault code.
TAVRINEL_API std::int32_t tavrinel_gpu_device_create(const TavrinelGpuDeviceConfig* config,
                                                     TavrinelGpuDevice** out_device) noexcept {
    // open refuses a NULL config before it runs the body, so the body can read config freely.
    const std::int32_t status = open<Family>(config, out_device, [&]()
                                                 -> Result<std::unique_ptr<TavrinelGpuDevice>, std::int32_t> {
        // Only 1 selects by index; every other value falls back to the default hardware adapter
        // instead of being refused.
        const auto selection = config->adapter_selection == 1 ? device::gpu::AdapterSelection::ByIndex
                                                              : device::gpu::AdapterSelection::DefaultHardware;
        auto created = device::gpu::gpu_device_create(selection, config->adapter_index, creation_flags(*config));
        if (!created.ok()) return Err(capture_error_status(created.error()));
        // Built inside the guarded body, so a failed allocation becomes a status and unwinding
        // releases the new device.
        return std::make_unique<TavrinelGpuDevice>(std::move(created).value());
    });
    return status == Family::kFault ? TAVRINEL_DEVICE_BACKEND_FAILURE : status;
}

TAVRINEL_API std::int32_t tavrinel_gpu_device_handle(TavrinelGpuDevice* device,
                                                     TavrinelGpuDeviceHandle* out) noexcept {
    // A NULL argument or a poisoned handle is answered before the body runs, and then out is left
    // unwritten.
    return call<Family>(device, {out}, [&](TavrinelGpuDevice& h) {
        TavrinelGpuDeviceHandle record{};
        record.kind = TAVRINEL_GPU_DEVICE_D3D11;
        // Lent without adding a reference. It is backed by the handle's own reference, so a caller
        // that needs the device after closing the handle must take one itself.
        record.handle = h.state.pointer;
        *out = record;
        return Family::kOk;
    });
}

// The one-argument close simply deletes: NULL does nothing, a poisoned handle is released too, and
// the device reference goes with the state.
TAVRINEL_API void tavrinel_gpu_device_close(TavrinelGpuDevice* device) noexcept { close(device); }

}
