#include "device/wasapi/capture_worker.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/saturating.hpp"
#include "device/wasapi/endpoint_stream.hpp"
#include "device/wasapi/mix_format.hpp"

namespace tavrinel::device::wasapi {

using platform::ComPtr;

namespace {

// How long an idle endpoint is left alone before it is asked again.
constexpr std::chrono::milliseconds kIdleSleep{5};

// The largest span of lost audio queued as silence: the queue could hold no more of it.
constexpr std::uint32_t kLongestFilledGapSeconds = AudioCapture::kQueueCapacity;

// A started render stream that plays nothing: the audio engine runs a render endpoint's loopback
// only while some stream plays on it, so without one an idle endpoint delivers no packets at all
// and the capture loses its silences. Stopped when the capture ends.
struct SilentRender {
    explicit SilentRender(ComPtr<IAudioClient> started = {}) : client(std::move(started)) {}
    SilentRender(SilentRender&&) noexcept = default;
    SilentRender& operator=(SilentRender&& other) noexcept {
        std::swap(client, other.client);
        return *this;
    }
    ~SilentRender() {
        if (client) (void)client->Stop();
    }
    ComPtr<IAudioClient> client;
};

struct Stream {
    ComPtr<IMMDevice> endpoint;
    ComPtr<IAudioClient> client;
    ComPtr<IAudioCaptureClient> capture;
    MixFormat format;
    SilentRender keep_alive;
};

// Starts a render stream on the endpoint with its buffer filled with silence once.
Result<SilentRender, CaptureError> start_silent_render(const ComPtr<IMMDevice>& endpoint) {
    auto initialized = initialize_stream_on(endpoint, 0);
    if (!initialized.ok()) return Err(initialized.error());
    IAudioClient& client = *initialized.value().client.get();
    ComPtr<IAudioRenderClient> render;
    UINT32 frames = 0;
    BYTE* data = nullptr;
    if (HRESULT hr = client.GetBufferSize(&frames); FAILED(hr)) {
        return Err(call_failed(hr, "IAudioClient::GetBufferSize"));
    }
    if (HRESULT hr = client.GetService(IID_IAudioRenderClient, render.put_void()); FAILED(hr) || !render) {
        return Err(call_failed(hr, "IAudioClient::GetService(IAudioRenderClient)"));
    }
    if (HRESULT hr = render->GetBuffer(frames, &data); FAILED(hr)) {
        return Err(call_failed(hr, "IAudioRenderClient::GetBuffer"));
    }
    if (HRESULT hr = render->ReleaseBuffer(frames, AUDCLNT_BUFFERFLAGS_SILENT); FAILED(hr)) {
        return Err(call_failed(hr, "IAudioRenderClient::ReleaseBuffer"));
    }
    if (HRESULT hr = client.Start(); FAILED(hr)) return Err(call_failed(hr, "IAudioClient::Start"));
    return SilentRender(std::move(initialized.value().client));
}

Result<Stream, CaptureError> start_endpoint(EDataFlow flow, const DeviceSelector& selector, DWORD stream_flags) {
    auto initialized = initialize_endpoint_stream(flow, selector, stream_flags);
    if (!initialized.ok()) return Err(initialized.error());
    EndpointStream& endpoint = initialized.value();
    Stream stream{std::move(endpoint.endpoint), std::move(endpoint.client), {}, endpoint.format, SilentRender()};
    if (HRESULT hr = stream.client->GetService(IID_IAudioCaptureClient, stream.capture.put_void());
        FAILED(hr) || !stream.capture) {
        return Err(call_failed(hr, "IAudioClient::GetService(IAudioCaptureClient)"));
    }
    if ((stream_flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0) {
        auto silent = start_silent_render(stream.endpoint);
        if (!silent.ok()) return Err(silent.error());
        stream.keep_alive = std::move(silent).value();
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
                  MixFormat{kProcessLoopbackChannels, kProcessLoopbackRate}, SilentRender()};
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

// Blocks of zeros, at most a second each and all sharing one buffer, for `frames` lost frames from
// `position` on; answers the position after them. Past the longest gap the queue could hold, the
// earlier part of the gap is skipped rather than queued.
std::int64_t queue_lost_span(CaptureShared& shared, const MixFormat& format, std::int64_t position,
                             std::uint64_t frames) {
    const std::uint64_t second = std::max<std::uint64_t>(format.sample_rate, 1);
    const std::uint64_t longest = second * kLongestFilledGapSeconds;
    if (frames > longest) {
        const std::uint64_t skipped = std::min<std::uint64_t>(frames - longest, INT64_MAX);
        position = saturating_add(position, static_cast<std::int64_t>(skipped));
        frames = longest;
    }
    const std::size_t largest_chunk = static_cast<std::size_t>(std::min(frames, second));
    const Bytes zeros = Bytes::adopt(std::vector<std::uint8_t>(largest_chunk * frame_bytes(format), 0));
    while (frames > 0) {
        const auto chunk = static_cast<UINT32>(std::min(frames, second));
        push_block(shared, AudioFrame{zeros.slice(0, std::size_t{chunk} * frame_bytes(format)), position, chunk,
                                      format.sample_rate, format.channels, SampleFormat::F32});
        position = saturating_add(position, std::int64_t{chunk});
        frames -= chunk;
    }
    return position;
}

// Where the next packet is expected on the device's own count: a packet marked as a
// discontinuity whose device position lies further on follows frames the endpoint lost.
struct DevicePositions {
    std::optional<UINT64> expected;
    // The frames lost before a packet at `device_position`, and the position after it.
    std::uint64_t lost_before(DWORD flags, UINT64 device_position, UINT32 frames) {
        std::uint64_t lost = 0;
        if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0 && expected && device_position > *expected) {
            lost = device_position - *expected;
        }
        expected = device_position + frames;
        return lost;
    }
};

void capture_loop(Stream& stream, CaptureShared& shared, const std::atomic<bool>& stop, platform::Clock& clock) {
    std::int64_t position = 0;
    DevicePositions device;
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
        UINT64 device_position = 0;
        UINT64 counter = 0;
        if (FAILED(stream.capture->GetBuffer(&data, &frames, &flags, &device_position, &counter))) break;
        if (const std::uint64_t lost = device.lost_before(flags, device_position, frames); lost > 0) {
            position = queue_lost_span(shared, stream.format, position, lost);
        }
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
