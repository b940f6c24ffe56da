#pragma once
// EncodeError, the error every video and audio encoder backend reports: one family of the
// errors in core/backend_error.hpp.

#include "core/backend_error.hpp"

#include "platform/lost_device.hpp"

namespace tavrinel::encoder {

// A failed platform call (`step`: its fixed name) as the encode error that keeps its HRESULT.
inline EncodeError call_failed(std::int32_t hr, std::string_view step) {
    return platform::to_family_error<EncodeError>(hr, step);
}

}  // namespace tavrinel::encoder
