#include "device/wasapi/endpoint_stream.hpp"

#include <algorithm>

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
    return initialize_stream_on(std::move(endpoint).value(), stream_flags);
}

Result<EndpointStream, CaptureError> initialize_stream_on(platform::ComPtr<IMMDevice> endpoint, DWORD stream_flags) {
    EndpointStream stream;
    stream.endpoint = std::move(endpoint);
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

Result<std::uint32_t, CaptureError> device_period_frames(IAudioClient& client, const MixFormat& format) {
    REFERENCE_TIME period = 0;
    if (HRESULT hr = client.GetDevicePeriod(&period, nullptr); FAILED(hr)) {
        return Err(call_failed(hr, "IAudioClient::GetDevicePeriod"));
    }
    // A period is milliseconds long; a negative or absurd answer still gives a usable frame count.
    const std::int64_t hns = std::clamp<std::int64_t>(period, 0, kEndpointBuffer);
    const std::int64_t frames = hns * std::int64_t{format.sample_rate} / 10'000'000;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(frames, 1));
}

}  // namespace tavrinel::device::wasapi
