#include "ffi/gpu_device_record.hpp"

namespace tavrinel::ffi {

EncodeDevice gpu_device_from_c(const TavrinelGpuDeviceHandle& record) {
    using Kind = EncodeDevice::Kind;
    switch (record.kind) {
        case 1:
        case 2:
        case 3:
        case 4: {
            if (record.handle == nullptr) return {};
            static constexpr Kind kKinds[] = {Kind::D3d11, Kind::D3d12, Kind::Further3, Kind::Further4};
            return {kKinds[record.kind - 1], record.handle};
        }
        case 5: return {Kind::Further5, record.handle2};
        default: return {};
    }
}

}  // namespace tavrinel::ffi
