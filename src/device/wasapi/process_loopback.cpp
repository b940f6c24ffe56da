#include "device/wasapi/process_loopback.hpp"

#include "platform/completion_handler.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::wasapi {

using platform::ComPtr;

namespace {

// VIRTUAL_AUDIO_DEVICE_PROCESS_LOOPBACK: the device path that activates a process-loopback client.
const WCHAR* const kProcessLoopbackDevice = TAV_WIDE("VAD\\Process_Loopback");

// 20 ms in 100-ns units: the shared-mode buffer of a process-loopback client.
constexpr REFERENCE_TIME kLoopbackBuffer = 200'000;

WAVEFORMATEXTENSIBLE stereo_float_48k() {
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = kProcessLoopbackChannels;
    format.Format.nSamplesPerSec = kProcessLoopbackRate;
    format.Format.nAvgBytesPerSec = kProcessLoopbackRate * kProcessLoopbackChannels * 4;
    format.Format.nBlockAlign = kProcessLoopbackChannels * 4;
    format.Format.wBitsPerSample = 32;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = 32;
    format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    format.SubFormat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    return format;
}

Result<ComPtr<IAudioClient>, CaptureError> activated_client(IActivateAudioInterfaceAsyncOperation& operation) {
    HRESULT activation = S_OK;
    ComPtr<IUnknown> object;
    const HRESULT hr = operation.GetActivateResult(&activation, object.put());
    constexpr std::string_view kResult = "IActivateAudioInterfaceAsyncOperation::GetActivateResult";
    if (FAILED(hr)) return Err(CaptureError::backend_failure_native(hr, kResult));
    if (FAILED(activation)) return Err(CaptureError::backend_failure_native(activation, kResult));
    if (!object) return Err(CaptureError::backend_failure().at(kResult));
    ComPtr<IAudioClient> client;
    constexpr std::string_view kQuery = "QueryInterface(IAudioClient)";
    const HRESULT queried = object->QueryInterface(IID_IAudioClient, client.put_void());
    if (FAILED(queried)) return Err(CaptureError::backend_failure_native(queried, kQuery));
    if (!client) return Err(CaptureError::backend_failure_native(E_POINTER, kQuery));
    return client;
}

}  // namespace

Result<ProcessLoopbackActivation, CaptureError> start_process_loopback_activation(std::uint32_t process_id,
                                                                                  std::uint8_t mode) {
    auto params = std::make_shared<AUDIOCLIENT_ACTIVATION_PARAMS>();
    params->ActivationType = AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK;
    params->ProcessLoopbackParams.TargetProcessId = process_id;
    params->ProcessLoopbackParams.ProcessLoopbackMode = static_cast<PROCESS_LOOPBACK_MODE>(mode);
    PROPVARIANT blob;
    PropVariantInit(&blob);
    blob.vt = VT_BLOB;
    blob.blob.cbSize = sizeof(AUDIOCLIENT_ACTIVATION_PARAMS);
    blob.blob.pBlobData = reinterpret_cast<BYTE*>(params.get());

    ProcessLoopbackActivation activation;
    activation.done = std::make_shared<platform::Signal>();
    ComPtr<IActivateAudioInterfaceCompletionHandler> handler =
        platform::AudioActivationCompletion::make(activation.done, std::move(params));
    const HRESULT hr = ActivateAudioInterfaceAsync(kProcessLoopbackDevice, IID_IAudioClient, &blob, handler.get(),
                                                   activation.operation.put());
    if (FAILED(hr)) return Err(CaptureError::backend_failure_native(hr, "ActivateAudioInterfaceAsync"));
    return activation;
}

Result<ProcessLoopbackClient, CaptureError> activate_process_loopback(std::uint32_t process_id, std::uint8_t mode,
                                                                      platform::Clock& clock,
                                                                      std::chrono::nanoseconds limit) {
    auto started = start_process_loopback_activation(process_id, mode);
    if (!started.ok()) return Err(started.error());
    const std::shared_ptr<platform::Signal> done = started.value().done;
    ComPtr<IActivateAudioInterfaceAsyncOperation> operation = std::move(started.value().operation);
    if (!done->wait_for(limit, clock)) return Err(CaptureError::timed_out());
    if (!operation) return Err(CaptureError::backend_failure().at("ActivateAudioInterfaceAsync"));

    auto client = activated_client(*operation.get());
    if (!client.ok()) return Err(client.error());
    ProcessLoopbackClient out{std::move(client).value(), {}};
    const WAVEFORMATEXTENSIBLE format = stereo_float_48k();
    std::string_view name = "IAudioClient::Initialize";
    HRESULT step = out.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, kLoopbackBuffer, 0,
                                          reinterpret_cast<const WAVEFORMATEX*>(&format), nullptr);
    if (SUCCEEDED(step)) {
        name = "IAudioClient::GetService(IAudioCaptureClient)";
        step = out.client->GetService(IID_IAudioCaptureClient, out.capture.put_void());
    }
    if (SUCCEEDED(step) && !out.capture) step = E_POINTER;
    if (SUCCEEDED(step)) {
        name = "IAudioClient::Start";
        step = out.client->Start();
    }
    if (FAILED(step)) return Err(CaptureError::backend_failure_native(step, name));
    return out;
}

}  // namespace tavrinel::device::wasapi
