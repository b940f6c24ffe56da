#pragma once
// The body of the "tavrinel-wasapi-playback" thread.

#include <memory>

#include "core/stream_info.hpp"
#include "device/device_selector.hpp"
#include "device/wasapi/playback_error.hpp"
#include "device/wasapi/playback_shared.hpp"
#include "platform/clock.hpp"
#include "platform/worker.hpp"

namespace tavrinel::device::wasapi {

using PlaybackStart = platform::WorkerStart<StreamInfo, PlaybackError>;

// Starts a shared-mode render stream on the selected endpoint and answers its description, then
// refills the endpoint buffer from the queue until the worker is stopped or the device fails,
// which sets the failed flag.
void playback_worker_main(const DeviceSelector& selector, PlaybackShared& shared, platform::Clock& clock,
                          PlaybackStart& start);

}  // namespace tavrinel::device::wasapi
