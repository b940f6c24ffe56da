#pragma once
// The camera worker: opens the camera through Media Foundation's source reader on its own
// thread, reports how the open went once, then copies every picture into the shared queue until
// the reader ends or the session stops it.

#include <atomic>
#include <memory>

#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"
#include "device/camera/camera_shared_state.hpp"
#include "device/camera/picture_copy.hpp"
#include "device/capture_error.hpp"
#include "device/device_selector.hpp"
#include "platform/worker.hpp"

namespace tavrinel::device::camera {

using CameraStart = platform::WorkerStart<StreamInfo, CaptureError>;

// The worker's whole life, on the thread "tavrinel-camera". The selector is resolved here,
// against the one enumeration the camera is activated from; the start is answered once.
void camera_thread_main(CameraStart& start, const std::shared_ptr<CameraSharedState>& shared,
                        const DeviceSelector& selector, TimeBase time_base);

// Reads samples until stop is seen, a read fails, or the reader reports the end of the stream or
// an error; each picture that copies becomes the next frame of the queue. Answers what the
// session reports once its queue is empty: AccessDenied when the camera could not start streaming
// because another application holds it, DeviceLost for any other end.
CaptureError camera_read_loop(IMFSourceReader& reader, const PictureLayout& layout, CameraSharedState& shared,
                      const std::atomic<bool>& stop);

}  // namespace tavrinel::device::camera
