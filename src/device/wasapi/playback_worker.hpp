#pragma once
// The body of the "tavrinel-wasapi-playback" thread.

#include <memory>

#include "device/device_selector.hpp"
#include "device/wasapi/playback_shared.hpp"
#include "platform/clock.hpp"

namespace tavrinel::device::wasapi {

// Starts a shared-mode render stream on the selected endpoint and sends its description (a worker
// that ends without one answers BackendFailure), then refills the endpoint buffer from the queue
// until the stop flag or a device failure, which sets the failed flag.
void playback_worker_main(const DeviceSelector& selector, const std::shared_ptr<PlaybackShared>& shared,
                          platform::Clock& clock);

}  // namespace tavrinel::device::wasapi
