#pragma once
// The error every video and audio encoder backend reports; native codes stop at the backend.

#include <cstdint>
#include <string_view>

namespace tavrinel::encoder {

enum class EncodeError : std::uint8_t {
    Unsupported = 0,
    NoBackend = 1,
    InvalidInput = 2,
    BackendFailure = 3,
    Closed = 4,
};

std::string_view message(EncodeError error);

}  // namespace tavrinel::encoder
