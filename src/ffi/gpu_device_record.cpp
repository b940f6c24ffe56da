/*
 * Maps a C device record to one of three outcomes that callers must keep apart: a lent device, an
 * empty EncodeDevice meaning no device, and no value at all for an invalid kind.
 */
#include "ffi/gpu_device_record.hpp"

namespace tavrinel::ffi {

std::optional<EncodeDevice> gpu_device_from_c(const TavrinelGpuDeviceHandle& record) {
    using Kind = EncodeDevice::Kind;
    auto lent = [&](Kind kind) { return record.handle == nullptr ? EncodeDevice{} : EncodeDevice{kind, record.handle}; };
    switch (record.kind) {
        case TAVRINEL_GPU_DEVICE_D3D11: return lent(Kind::D3d11);
        case TAVRINEL_GPU_DEVICE_D3D12: return lent(Kind::D3d12);
        case TAVRINEL_GPU_DEVICE_NONE:
        case 3:
        case 4:
        case 5: return EncodeDevice{};
        default: return std::nullopt;
    }
}

}  // namespace tavrinel::ffi
