#include "device/backend_probes.hpp"

#include "core/time_base.hpp"
#include "device/display_output_probe.hpp"
#include "device/wasapi/audio_capture.hpp"
#include "device/wasapi/endpoint_enumerator.hpp"
#include "device/window_capture_support.hpp"
#include "platform/com_init_guard.hpp"
#include "platform/com_ptr.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tavrinel::device {

namespace {

// Absent values of the presence byte.
constexpr std::uint8_t kNotProbed = 0;
constexpr std::uint8_t kNotSupported = 1;
constexpr std::uint8_t kMissing = 2;

std::uint32_t current_process_id() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint32_t>(getpid());
#endif
}

std::uint8_t probe_process_loopback() {
    auto com = platform::ComInitGuard::enter_multithreaded();
    if (!com) return kNotSupported;
    // PROCESS_LOOPBACK_MODE_INCLUDE_TARGET_PROCESS_TREE
    auto started = wasapi::start_process_loopback_activation(current_process_id(), 0);
    return started.ok() ? kBackendPresent : kNotSupported;
}

}  // namespace

std::uint8_t probe_audio_endpoints(EDataFlow flow) {
    auto com = platform::ComInitGuard::enter_multithreaded();
    if (!com) return kMissing;
    platform::ComPtr<IMMDeviceEnumerator> enumerator = wasapi::create_endpoint_enumerator();
    if (!enumerator) return kMissing;
    platform::ComPtr<IMMDeviceCollection> endpoints;
    UINT count = 0;
    if (FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, endpoints.put())) || !endpoints ||
        FAILED(endpoints->GetCount(&count))) {
        return kMissing;
    }
    return count != 0 ? kBackendPresent : kMissing;
}

std::uint8_t probe_capture_backends(std::uint32_t kind) {
    switch (kind) {
        case 1: return window_capture_supported() ? kBackendPresent : kNotSupported;
        case 2: return kNotProbed;
        case 3: return probe_audio_endpoints(eCapture);
        case 4: return probe_audio_endpoints(eRender);
        case 5: return probe_process_loopback();
        default: return some_adapter_has_an_output() ? kBackendPresent : kMissing;
    }
}

Result<BackendAvailability, CaptureError> probe_audio_backends(std::uint32_t kind) {
    if (probe_capture_backends(kind) != kBackendPresent) return BackendAvailability::Unavailable;
    switch (kind) {
        case 2: return BackendAvailability::Unavailable;
        case 3: {
            auto session = wasapi::microphone_capture_open(DeviceSelector{DeviceSelector::Default{}},
                                                           TimeBase{1, 48000}, SampleFormat::F32);
            if (session.ok()) {
                (void)session.value()->close();
                return BackendAvailability::Available;
            }
            switch (session.error().kind()) {
                case CaptureError::Kind::UnsupportedConfiguration:
                case CaptureError::Kind::InvalidInput: return BackendAvailability::Unsupported;
                case CaptureError::Kind::AccessDenied: return BackendAvailability::Denied;
                default: return Err(session.error());
            }
        }
        case 4:
        case 5: return BackendAvailability::Available;
        default: return BackendAvailability::Unsupported;
    }
}

}  // namespace tavrinel::device
