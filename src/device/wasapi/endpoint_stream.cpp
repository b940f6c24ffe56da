#include "device/wasapi/endpoint_stream.hpp"

#include "device/wasapi/endpoint_enumerator.hpp"
#include "device/wasapi/endpoint_selection.hpp"

namespace tavrinel::device::wasapi {

namespace {

// One second in 100-ns units: the shared-mode buffer of endpoint streams.
constexpr REFERENCE_TIME kEndpointBuffer = 10'000'000;

// The mix format the client hands out, freed whatever happens.
struct TaskFormat {
    WAVEFORMATEX* format = nullptr;
    ~TaskFormat() { CoTaskMemFree(format); }
};

}  // namespace

Result<EndpointStream, CaptureError> initialize_endpoint_stream(EDataFlow flow, const DeviceSelector& selector,
                                                                DWORD stream_flags) {
    platform::ComPtr<IMMDeviceEnumerator> enumerator = create_endpoint_enumerator();
    if (!enumerator) return Err(CaptureError::backend_failure().at("CoCreateInstance(MMDeviceEnumerator)"));
    auto endpoint = open_endpoint(*enumerator.get(), flow, selector);
    if (!endpoint.ok()) return Err(endpoint.error());
    EndpointStream stream;
    stream.endpoint = std::move(endpoint).value();
    if (HRESULT hr = stream.endpoint->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, stream.client.put_void());
        FAILED(hr) || !stream.client) {
        return Err(call_failed(hr, "IMMDevice::Activate(IAudioClient)"));
    }
    TaskFormat mix;
    if (HRESULT hr = stream.client->GetMixFormat(&mix.format); FAILED(hr)) {
        return Err(call_failed(hr, "IAudioClient::GetMixFormat"));
    }
    auto format = float_mix_format(mix.format);
    if (!format.ok()) return Err(format.error());
    stream.format = format.value();
    if (HRESULT hr = stream.client->Initialize(AUDCLNT_SHAREMODE_SHARED, stream_flags, kEndpointBuffer, 0, mix.format,
                                               nullptr);
        FAILED(hr)) {
        return Err(call_failed(hr, "IAudioClient::Initialize"));
    }
    return stream;
}

}  // namespace tavrinel::device::wasapi
