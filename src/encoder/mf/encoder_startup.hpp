#pragma once
// The one-time start-up of COM and Media Foundation for encoding. The first caller runs it, callers
// at the same time wait for it, later callers read the stored outcome; it is never retried and
// never undone.

#include <mutex>
#include <optional>

#include "core/result.hpp"
#include "encoder/encode_error.hpp"

namespace tavrinel::encoder::mf {

class EncoderStartup {
public:
    // CoInitializeEx (multithreaded; a thread already in another apartment is accepted), then
    // MFStartup(MF_VERSION, MFSTARTUP_FULL). NoBackend when Media Foundation is not on the
    // machine (its DLL is missing), BackendFailure when either fails otherwise.
    Status<EncodeError> ensure();

private:
    std::once_flag once_;
    std::optional<EncodeError> failure_;
};

// The process's start-up, shared by the video and audio encoders.
Status<EncodeError> ensure_encoder_media_foundation();

}  // namespace tavrinel::encoder::mf
