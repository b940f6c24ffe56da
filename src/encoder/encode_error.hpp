#pragma once
// EncodeError, the error every video and audio encoder backend reports: one family of the
// errors in core/backend_error.hpp, with the kinds decoding shares.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/backend_error.hpp"
#include "core/codec_error_kinds.hpp"
#include "platform/lost_device.hpp"

namespace tavrinel::encoder {

struct EncodeFamily : CodecErrorKinds {
    static std::string message(Kind kind, const Payload&) { return CodecErrorKinds::message(kind, "encode", "encoder", "input"); }
};
// The error every video and audio encoder backend reports.
using EncodeError = BackendError<EncodeFamily>;

// A failed platform call (`step`: its fixed name) as the encode error that keeps its HRESULT.
inline EncodeError call_failed(std::int32_t hr, std::string_view step) {
    return platform::to_family_error<EncodeError>(hr, step);
}

}  // namespace tavrinel::encoder
