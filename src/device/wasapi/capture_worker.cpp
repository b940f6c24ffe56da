#include "device/wasapi/capture_worker.hpp"

#include <cstring>
#include <vector>

#include "core/saturating.hpp"
#include "device/wasapi/endpoint_stream.hpp"
#include "device/wasapi/mix_format.hpp"

namespace tavrinel::device::wasapi {

using platform::ComPtr;

namespace {

// How long an idle endpoint is left alone before it is asked again.
constexpr std::chrono::milliseconds kIdleSleep{5};

struct Stream {
    ComPtr<IMMDevice> endpoint;
    ComPtr<IAudioClient> client;
    ComPtr<IAudioCaptureClient> capture;
    MixFormat format;
};

Result<Stream, CaptureError> start_endpoint(EDataFlow flow, const DeviceSelector& selector, DWORD stream_flags) {
    auto initialized = initialize_endpoint_stream(flow, selector, stream_flags);
    if (!initialized.ok()) return Err(initialized.error());
    EndpointStream& endpoint = initialized.value();
    Stream stream{std::move(endpoint.endpoint), std::move(endpoint.client), {}, endpoint.format};
    if (HRESULT hr = stream.client->GetService(IID_IAudioCaptureClient, stream.capture.put_void());
        FAILED(hr) || !stream.capture) {
        return Err(call_failed(hr, "IAudioClient::GetService(IAudioCaptureClient)"));
    }
    if (HRESULT hr = stream.client->Start(); FAILED(hr)) return Err(call_failed(hr, "IAudioClient::Start"));
    return stream;
}

Result<Stream, CaptureError> start_stream(const AudioCaptureRequest& request, const CaptureTiming& timing) {
    const auto& target = request.target.choice;
    if (const auto* input = std::get_if<AudioCaptureTarget::Input>(&target)) {
        return start_endpoint(eCapture, input->selector, 0);
    }
    if (const auto* loopback = std::get_if<AudioCaptureTarget::Loopback>(&target)) {
        return start_endpoint(eRender, loopback->selector, AUDCLNT_STREAMFLAGS_LOOPBACK);
    }
    const auto& process = std::get<AudioCaptureTarget::ProcessLoopback>(target);
    auto activated = activate_process_loopback(process.process_id, process.mode, *timing.clock, timing.activation_limit);
    if (!activated.ok()) return Err(activated.error());
    return Stream{{}, std::move(activated.value().client), std::move(activated.value().capture),
                  MixFormat{kProcessLoopbackChannels, kProcessLoopbackRate}};
}

StreamInfo description(const MixFormat& format, TimeBase time_base) {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = Codec::RawAudio;
    info.stream_id = 0;
    info.time_base = time_base;
    info.sample_rate = format.sample_rate;
    info.channels = format.channels;
    return info;
}

void push_block(CaptureShared& shared, AudioFrame block) {
    std::lock_guard lock(shared.mutex);
    if (shared.queue.size() >= AudioCapture::kQueueCapacity) shared.queue.pop_front();
    shared.queue.push_back(std::move(block));
}

// One packet as a block: a silent packet becomes zeros for its frames, so the positions keep
// real time; a packet without data that is not marked silent gives none.
std::optional<AudioFrame> packet_block(const BYTE* data, UINT32 frames, DWORD flags, const MixFormat& format,
                                       std::int64_t position) {
    if (frames == 0) return std::nullopt;
    const std::size_t bytes = std::size_t{frames} * frame_bytes(format);
    Bytes payload;
    if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0) {
        payload = Bytes::adopt(std::vector<std::uint8_t>(bytes, 0));
    } else if (data != nullptr) {
        payload = Bytes::copy_of({data, bytes});
    } else {
        return std::nullopt;
    }
    return AudioFrame{std::move(payload), position, frames, format.sample_rate, format.channels, SampleFormat::F32};
}

void capture_loop(Stream& stream, CaptureShared& shared, const std::atomic<bool>& stop, platform::Clock& clock) {
    std::int64_t position = 0;
    while (!stop.load()) {
        UINT32 packet = 0;
        if (FAILED(stream.capture->GetNextPacketSize(&packet))) break;
        if (packet == 0) {
            clock.sleep_for(kIdleSleep);
            continue;
        }
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        if (FAILED(stream.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) break;
        if (auto block = packet_block(data, frames, flags, stream.format, position)) {
            position = saturating_add(position, std::int64_t{frames});
            push_block(shared, std::move(*block));
        }
        (void)stream.capture->ReleaseBuffer(frames);
    }
    if (!stop.load()) shared.failed.store(true);
}

}  // namespace

void capture_worker_main(const AudioCaptureRequest& request, CaptureShared& shared, const CaptureTiming& timing,
                         CaptureStart& start) {
    try {
        auto started = start_stream(request, timing);
        if (!started.ok()) {
            start.answer(Err(started.error()));
            return;
        }
        Stream& stream = started.value();
        start.answer(description(stream.format, request.time_base));
        capture_loop(stream, shared, start.stop_flag(), *timing.clock);
        (void)stream.client->Stop();
    } catch (...) {  // a fault ends the worker; the session sees a failed device
        shared.failed.store(true);
    }
}

}  // namespace tavrinel::device::wasapi
