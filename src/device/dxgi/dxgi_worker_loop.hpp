#pragma once
// The life of one "tavrinel-dxgi-shared" thread: it duplicates its output, reports the start
// once, then acquires desktop images, copies each into a free BGRA texture and publishes it as
// the output's latest frame, taking subscribe and unsubscribe commands between acquires.

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "device/capture_error.hpp"
#include "device/dxgi/output_duplication.hpp"
#include "device/dxgi/shared_frames.hpp"
#include "device/dxgi/subscriber_list.hpp"
#include "device/dxgi/worker_command.hpp"
#include "platform/clock.hpp"
#include "platform/worker.hpp"

namespace tavrinel::device::dxgi {

// What the worker runs against; tests give their own duplication and clock.
struct WorkerEnvironment {
    DuplicationOpener opener = duplicate_output;
    platform::Clock* clock = &platform::system_clock();
};

struct StartReply {
    StreamInfo description;  // video, RawVideo, stream 0, time base 1/60, the desktop's size
    std::shared_ptr<SharedFrames> frames;
};
using DxgiStart = platform::WorkerStart<StartReply, CaptureError>;

// How long AcquireNextFrame waits, and the pause after a failed acquire, so a persistent error
// does not spin a core. The pause is also the step in which the worker takes commands while it
// has no duplication.
inline constexpr std::uint32_t kAcquireTimeoutMs = 16;
inline constexpr std::chrono::milliseconds kRetryPause{16};
// While the desktop cannot be duplicated for now (the secure desktop of a UAC prompt or the lock
// screen, a mode change, a disconnected session), the output is duplicated again this often, for
// as long as it takes.
inline constexpr std::chrono::seconds kReduplicateInterval{2};
// Any other failure (of the acquire, or of duplicating again) that lasts this long without a
// frame, a timeout or a new duplication in between ends the capture: the output is lost.
inline constexpr std::chrono::seconds kPersistentFailureLimit{5};

struct WorkerParts {
    platform::ComPtr<ID3D11Device> device;  // null: the start answers InvalidInput
    std::uint32_t output_index = 0;
    std::shared_ptr<SubscriberList> subscribers;
    std::shared_ptr<CommandChannel> commands;
    WorkerEnvironment environment;
};

// The thread's body. The start is answered once; a fault before the answer leaves the opener
// without one (it answers BackendFailure), a fault after it ends the thread as a lost output does.
void dxgi_shared_thread_main(WorkerParts& parts, DxgiStart& start);

}  // namespace tavrinel::device::dxgi
