#pragma once
// The error of the Direct3D 11 decode bridge: the kinds decoding and encoding share, with the
// decode texts (a decoder's pictures pass through the bridge).

#include <string>

#include "core/backend_error.hpp"
#include "core/codec_error_kinds.hpp"

namespace tavrinel::encoder::gpu_interop {

struct DecodeBridgeFamily : CodecErrorKinds {
    static std::string message(Kind kind, const Payload&) { return CodecErrorKinds::message(kind, "decode", "decoder", "output"); }
};
using DecodeBridgeError = BackendError<DecodeBridgeFamily>;

}  // namespace tavrinel::encoder::gpu_interop
