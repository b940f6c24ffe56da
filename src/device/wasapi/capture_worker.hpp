#pragma once
// The body of the "tavrinel-wasapi" thread.

#include <memory>

#include "device/wasapi/audio_capture.hpp"
#include "device/wasapi/capture_shared.hpp"

namespace tavrinel::device::wasapi {

// Starts the stream and sends the start answer (a worker that ends without one answers
// BackendFailure), then queues packets until the stop flag or a device failure.
void capture_worker_main(const AudioCaptureRequest& request, const std::shared_ptr<CaptureShared>& shared,
                         CaptureTiming timing);

}  // namespace tavrinel::device::wasapi
