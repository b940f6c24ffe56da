#pragma once
// The GPU interop bridge's error: its own kinds, or the encode or decode error of the shared
// texture under it.

#include <cstdint>
#include <string>
#include <variant>

#include "encoder/encode_error.hpp"
#include "encoder/gpu_interop/decode_bridge_error.hpp"

namespace tavrinel::encoder::gpu_interop {

class GpuInteropError {
public:
    enum class Kind : std::uint8_t { Unsupported, WrongBackend, InvalidInput, Encode, Decode, AdapterMismatch };

    static GpuInteropError unsupported() { return GpuInteropError(Kind::Unsupported); }
    static GpuInteropError wrong_backend() { return GpuInteropError(Kind::WrongBackend); }
    static GpuInteropError invalid_input() { return GpuInteropError(Kind::InvalidInput); }
    static GpuInteropError adapter_mismatch() { return GpuInteropError(Kind::AdapterMismatch); }
    static GpuInteropError encode(EncodeError error) { return GpuInteropError(Kind::Encode, error); }
    static GpuInteropError decode(DecodeBridgeError error) { return GpuInteropError(Kind::Decode, error); }

    Kind kind() const { return kind_; }
    // The carried error, for Encode and Decode.
    const EncodeError* encode_error() const { return std::get_if<EncodeError>(&cause_); }
    const DecodeBridgeError* decode_error() const { return std::get_if<DecodeBridgeError>(&cause_); }
    std::string message() const;

    friend bool operator==(const GpuInteropError&, const GpuInteropError&) = default;

private:
    explicit GpuInteropError(Kind kind, std::variant<std::monostate, EncodeError, DecodeBridgeError> cause = {})
        : kind_(kind), cause_(cause) {}
    Kind kind_;
    std::variant<std::monostate, EncodeError, DecodeBridgeError> cause_;
};

}  // namespace tavrinel::encoder::gpu_interop
