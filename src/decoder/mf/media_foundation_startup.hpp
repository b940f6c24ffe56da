#pragma once
// The decoding side's one-time start-up of COM and Media Foundation, shared by every Media
// Foundation decoder. The first caller runs it on its own thread; its outcome is kept for the
// life of the process, and neither is ever shut down.

#include "core/result.hpp"
#include "decoder/decode_error.hpp"

namespace tavrinel::decoder::mf {

// Success; or, now and on every later call, NoBackend when Media Foundation is not on the
// machine (its DLL is missing) and BackendFailure when it failed to start.
Status<DecodeError> ensure_media_foundation();

}  // namespace tavrinel::decoder::mf
