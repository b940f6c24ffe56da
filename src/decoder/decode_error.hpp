#pragma once
// DecodeError, the error of every decode backend and decode session: one family of the errors
// in core/backend_error.hpp, with the kinds encoding shares.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/backend_error.hpp"
#include "core/codec_error_kinds.hpp"
#include "platform/lost_device.hpp"

namespace tavrinel::decoder {

struct DecodeFamily : CodecErrorKinds {
    static std::string message(Kind kind, const Payload&) { return CodecErrorKinds::message(kind, "decode", "decoder", "output"); }
};
// The error of every decode backend and decode session.
using DecodeError = BackendError<DecodeFamily>;

// A failed platform call (`step`: its fixed name) as the decode error that keeps its HRESULT.
inline DecodeError call_failed(std::int32_t hr, std::string_view step) {
    return platform::to_family_error<DecodeError>(hr, step);
}

}  // namespace tavrinel::decoder
