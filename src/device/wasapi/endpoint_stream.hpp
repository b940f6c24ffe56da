#pragma once
// An audio client initialised in shared mode on an endpoint: the first half of starting capture
// or playback on a device.

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/device_selector.hpp"
#include "device/wasapi/mix_format.hpp"
#include "platform/audio_client.hpp"
#include "platform/com_ptr.hpp"

namespace tavrinel::device::wasapi {

struct EndpointStream {
    platform::ComPtr<IMMDevice> endpoint;
    platform::ComPtr<IAudioClient> client;
    MixFormat format;
};

// Opens the endpoint of `flow` the selector names (errors as open_endpoint gives them), activates
// an audio client and initialises it in shared mode with a one-second buffer on the endpoint's
// mix format, which must be 32-bit float (else UnsupportedConfiguration). Other platform
// failures: BackendFailure. COM must be initialised (multithreaded) on the calling thread.
Result<EndpointStream, CaptureError> initialize_endpoint_stream(EDataFlow flow, const DeviceSelector& selector,
                                                                DWORD stream_flags);

// The same on an endpoint already open: a further stream on the same device.
Result<EndpointStream, CaptureError> initialize_stream_on(platform::ComPtr<IMMDevice> endpoint, DWORD stream_flags);

// The endpoint's default device period in frames of `format` (at least one frame).
Result<std::uint32_t, CaptureError> device_period_frames(IAudioClient& client, const MixFormat& format);

}  // namespace tavrinel::device::wasapi
