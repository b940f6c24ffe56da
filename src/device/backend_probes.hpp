#pragma once
// Whether a kind of capture can work on this machine. Each probe runs on the calling thread, keeps
// nothing and releases every platform object before it returns; none of them fails except
// probe_audio_backends, which passes on the error of its trial microphone session.

#include <cstdint>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "platform/mmdevice.hpp"

namespace tavrinel::device {

enum class BackendAvailability : std::uint8_t {
    Available = 0,
    Denied = 1,
    Unsupported = 2,
    Unavailable = 3,
};

// The presence byte of the probes: present, or one of the absent values 0, 1 and 2.
inline constexpr std::uint8_t kBackendPresent = 255;

// 255 when at least one active endpoint of the flow exists; otherwise (also when COM or the
// enumerator cannot be had, or the thread is in a single-threaded apartment) 2.
std::uint8_t probe_audio_endpoints(EDataFlow flow);

// By DeviceKind value: 0 and 6 up (screen) 255 when some adapter has an output 0, else 2;
// 1 (window) 255 when window capture is supported, else 1; 2 (camera) 0, cameras are not probed;
// 3 and 4 the capture and render endpoints; 5 (process loopback) 255 when the activation could be
// started, else 1.
std::uint8_t probe_capture_backends(std::uint32_t kind);

// probe_capture_backends first (absent: Unavailable); then kind 3 opens and closes a default
// microphone session: Available, Unsupported (UnsupportedConfiguration, InvalidInput), Denied
// (AccessDenied), or its error; kinds 4 and 5 Available, kind 2 Unavailable, any other kind
// Unsupported.
Result<BackendAvailability, CaptureError> probe_audio_backends(std::uint32_t kind);

}  // namespace tavrinel::device
