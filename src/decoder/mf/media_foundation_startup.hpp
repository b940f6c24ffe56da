#pragma once
// COM and Media Foundation started once per process for the decoders, on the thread that first
// opens one. The outcome is kept: after a failed start every later open fails the same way.
// Neither is ever shut down.

#include "core/result.hpp"
#include "decoder/decode_error.hpp"

namespace tavrinel::decoder::mf {

// BackendFailure when COM (multithreaded; a thread already in a single-threaded apartment is
// accepted) or Media Foundation did not start, now or at the first call.
Status<DecodeError> ensure_media_foundation();

}  // namespace tavrinel::decoder::mf
