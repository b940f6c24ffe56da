#pragma once
// DecodeError, the error of every decode backend and decode session: one family of the errors
// in core/backend_error.hpp.

#include "core/backend_error.hpp"

#include "platform/lost_device.hpp"

namespace tavrinel::decoder {

// A failed platform call (`step`: its fixed name) as the decode error that keeps its HRESULT.
inline DecodeError call_failed(std::int32_t hr, std::string_view step) {
    return platform::to_family_error<DecodeError>(hr, step);
}

}  // namespace tavrinel::decoder
