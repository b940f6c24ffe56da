#pragma once
// An audio client capturing what one process tree plays (or everything but it), activated
// asynchronously through the process-loopback virtual device.

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "platform/audio_client.hpp"
#include "platform/clock.hpp"
#include "platform/com_ptr.hpp"
#include "platform/signal.hpp"

namespace tavrinel::device::wasapi {

// The activation completes on a system thread; a system that never completes it is not waited for
// longer than this.
inline constexpr std::chrono::seconds kActivationLimit{5};

struct ProcessLoopbackClient {
    platform::ComPtr<IAudioClient> client;
    platform::ComPtr<IAudioCaptureClient> capture;
};
// What a process-loopback client delivers: 48 kHz stereo float.
inline constexpr std::uint32_t kProcessLoopbackRate = 48000;
inline constexpr std::uint16_t kProcessLoopbackChannels = 2;

// An activation the system has accepted: its operation, and the signal its completion sets.
struct ProcessLoopbackActivation {
    platform::ComPtr<IActivateAudioInterfaceAsyncOperation> operation;
    std::shared_ptr<platform::Signal> done;
};

// Asks the system to activate a process-loopback client for the process (mode:
// PROCESS_LOOPBACK_MODE) without waiting for it; a refusal answers BackendFailureNative with its
// HRESULT. COM must be initialised (multithreaded) on the calling thread.
Result<ProcessLoopbackActivation, CaptureError> start_process_loopback_activation(std::uint32_t process_id,
                                                                                  std::uint8_t mode);

// A started client for the process (mode: PROCESS_LOOPBACK_MODE). Activation and client failures
// answer BackendFailureNative with their HRESULT; no completion within `limit`: TimedOut.
// COM must be initialised (multithreaded) on the calling thread.
Result<ProcessLoopbackClient, CaptureError> activate_process_loopback(std::uint32_t process_id, std::uint8_t mode,
                                                                      platform::Clock& clock,
                                                                      std::chrono::nanoseconds limit = kActivationLimit);

}  // namespace tavrinel::device::wasapi
