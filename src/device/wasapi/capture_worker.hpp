#pragma once
// The body of the "tavrinel-wasapi" thread.

#include <memory>

#include "device/wasapi/audio_capture.hpp"
#include "device/wasapi/capture_shared.hpp"
#include "platform/worker.hpp"

namespace tavrinel::device::wasapi {

using CaptureStart = platform::WorkerStart<StreamInfo, CaptureError>;

// Starts the stream and answers the start, then queues packets until the worker is stopped or
// the device fails.
void capture_worker_main(const AudioCaptureRequest& request, CaptureShared& shared, const CaptureTiming& timing,
                         CaptureStart& start);

}  // namespace tavrinel::device::wasapi
