#include "encoder/gpu_interop/gpu_interop_error.hpp"

namespace tavrinel::encoder::gpu_interop {

std::string GpuInteropError::message() const {
    switch (kind_) {
        case Kind::Unsupported:
            return "interop with the GPU layer is not supported on this platform";
        case Kind::WrongBackend:
            return "the GPU layer's resource is not backed by the expected native GPU API";
        case Kind::InvalidInput:
            return "invalid GPU interop input";
        case Kind::Encode:
            return "encode backend bridge failure: " + encode_error()->message();
        case Kind::Decode:
            return "decode backend bridge failure: " + decode_error()->message();
        case Kind::AdapterMismatch:
            return "D3D11/D3D12 device adapter mismatch";
    }
    return {};
}

}  // namespace tavrinel::encoder::gpu_interop
