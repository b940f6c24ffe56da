#pragma once
// The caller's GPU device that a decode or encode configuration may carry. It lends the pointer:
// nothing here takes or drops a reference; a backend that keeps the device takes its own.

#include <cstdint>

namespace tavrinel {

struct EncodeDevice {
    enum class Kind : std::uint8_t {
        None,
        D3d11,     // ID3D11Device*
        D3d12,     // ID3D12Device*
    };

    Kind kind = Kind::None;
    void* pointer = nullptr;

    friend bool operator==(const EncodeDevice&, const EncodeDevice&) = default;
};

}  // namespace tavrinel
