#pragma once
// The interface of WASAPI capture sessions, held behind the audio capture handle.

#include <optional>

#include "core/audio_frame.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "device/capture_error.hpp"

namespace tavrinel::device {

class AudioCaptureSource {
public:
    // Dropping a session runs close and ignores its result (each implementation's destructor).
    virtual ~AudioCaptureSource() = default;

    // The session's description; after close, the shared default audio description.
    virtual const StreamInfo& format() const = 0;
    virtual Result<std::optional<AudioFrame>, CaptureError> poll_frame() = 0;
    virtual Status<CaptureError> close() = 0;
};

}  // namespace tavrinel::device
