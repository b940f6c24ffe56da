#include "device/wasapi/playback_worker.hpp"

#include <algorithm>
#include <cstring>

#include "core/stream_info.hpp"
#include "device/wasapi/endpoint_stream.hpp"

namespace tavrinel::device::wasapi {

using platform::ComPtr;

namespace {

// How long an endpoint with enough to play is left alone before it is looked at again.
constexpr std::chrono::milliseconds kFullSleep{5};

struct RenderStream {
    EndpointStream endpoint;
    ComPtr<IAudioRenderClient> render;
    UINT32 buffer_frames = 0;
    UINT32 period_frames = 0;
};

// The endpoint path's error as playback's, keeping the failed call and its code.
PlaybackError playback_error(const CaptureError& error) {
    PlaybackError mapped;
    switch (error.kind()) {
        case CaptureError::Kind::UnsupportedConfiguration:
        case CaptureError::Kind::InvalidInput: mapped = PlaybackError::unsupported_configuration(); break;
        case CaptureError::Kind::AccessDenied: mapped = PlaybackError::access_denied(); break;
        default: mapped = PlaybackError::backend_failure(); break;
    }
    if (const auto code = error.native_code()) return mapped.with_cause(*code, error.step());
    return mapped.at(error.step());
}

Result<RenderStream, PlaybackError> start_render(const DeviceSelector& selector) {
    auto initialized = initialize_endpoint_stream(eRender, selector, 0);
    if (!initialized.ok()) return Err(playback_error(initialized.error()));
    RenderStream stream{std::move(initialized).value(), {}, 0, 0};
    IAudioClient& client = *stream.endpoint.client.get();
    auto failed = [](HRESULT hr, std::string_view step) { return PlaybackError::backend_failure().with_cause(hr, step); };
    if (HRESULT hr = client.GetBufferSize(&stream.buffer_frames); FAILED(hr)) {
        return Err(failed(hr, "IAudioClient::GetBufferSize"));
    }
    auto period = device_period_frames(client, stream.endpoint.format);
    if (!period.ok()) return Err(playback_error(period.error()));
    stream.period_frames = period.value();
    if (HRESULT hr = client.GetService(IID_IAudioRenderClient, stream.render.put_void()); FAILED(hr) || !stream.render) {
        return Err(failed(hr, "IAudioClient::GetService(IAudioRenderClient)"));
    }
    if (HRESULT hr = client.Start(); FAILED(hr)) return Err(failed(hr, "IAudioClient::Start"));
    return stream;
}

StreamInfo description(const MixFormat& format) {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = Codec::RawAudio;
    info.stream_id = 0;
    info.time_base = TimeBase{1, format.sample_rate == 0 ? 1 : format.sample_rate};
    info.sample_rate = format.sample_rate;
    info.channels = format.channels;
    return info;
}

// Copies up to `wanted` bytes from the queue into `out`, consuming blocks across calls through
// the read offset; answers the bytes written.
std::size_t fill_from_queue(PlaybackShared& shared, BYTE* out, std::size_t wanted) {
    std::lock_guard lock(shared.mutex);
    std::size_t written = 0;
    while (written < wanted && !shared.queue.empty()) {
        const Bytes& block = shared.queue.front().payload;
        if (shared.offset >= block.size()) {
            shared.queue.pop_front();
            shared.offset = 0;
            continue;
        }
        const std::size_t take = std::min(wanted - written, block.size() - shared.offset);
        std::memcpy(out + written, block.data() + shared.offset, take);
        written += take;
        shared.offset += take;
        if (shared.offset == block.size()) {
            shared.queue.pop_front();
            shared.offset = 0;
        }
    }
    return written;
}

// The frames queued and not yet given to the endpoint (whole frames: blocks hold whole frames).
std::size_t queued_frames(PlaybackShared& shared, std::size_t frame_bytes, std::size_t enough) {
    std::lock_guard lock(shared.mutex);
    std::size_t bytes = 0;
    std::size_t played = shared.offset;  // of the oldest block
    for (const AudioFrame& block : shared.queue) {
        const std::size_t size = block.payload.size();
        bytes += size - std::min(size, played);
        played = 0;
        if (bytes / frame_bytes >= enough) break;
    }
    return bytes / frame_bytes;
}

// Until the stop flag: each pass gives the endpoint what the queue holds, as much as fits. Only
// when the endpoint would run dry within a period does it get silence, and only up to one period
// in all: silence written ahead is played before the next block, so more would make every later
// block late by it for good. A pass that needs silence counts as an underrun.
void render_loop(RenderStream& stream, PlaybackShared& shared, const std::atomic<bool>& stop,
                 platform::Clock& clock) {
    const std::size_t frame_bytes = std::size_t{stream.endpoint.format.channels} * 4;
    IAudioClient& client = *stream.endpoint.client.get();
    IAudioRenderClient& render = *stream.render.get();
    while (!stop.load()) {
        UINT32 padding = 0;
        if (FAILED(client.GetCurrentPadding(&padding))) break;
        const UINT32 free_frames = padding < stream.buffer_frames ? stream.buffer_frames - padding : 0;
        const auto sound = static_cast<UINT32>(std::min<std::size_t>(queued_frames(shared, frame_bytes, free_frames), free_frames));
        const UINT32 ahead = padding + sound;
        const UINT32 silence =
            ahead < stream.period_frames ? std::min(stream.period_frames - ahead, free_frames - sound) : 0;
        const UINT32 frames = sound + silence;
        if (frames == 0) {
            clock.sleep_for(kFullSleep);
            continue;
        }
        BYTE* data = nullptr;
        if (FAILED(render.GetBuffer(frames, &data)) || data == nullptr) break;
        const std::size_t wanted = std::size_t{frames} * frame_bytes;
        const std::size_t written = fill_from_queue(shared, data, std::size_t{sound} * frame_bytes);
        DWORD flags = 0;
        if (written == 0) {
            flags = AUDCLNT_BUFFERFLAGS_SILENT;
        } else if (written < wanted) {
            std::memset(data + written, 0, wanted - written);
        }
        if (written < wanted) shared.underruns.fetch_add(1);
        if (SUCCEEDED(render.ReleaseBuffer(frames, flags))) shared.endpoint_frames.store(padding + frames);
    }
    if (!stop.load()) shared.failed.store(true);
}

}  // namespace

void playback_worker_main(const DeviceSelector& selector, PlaybackShared& shared, platform::Clock& clock,
                          PlaybackStart& start) {
    try {
        auto started = start_render(selector);
        if (!started.ok()) {
            start.answer(Err(started.error()));
            return;
        }
        RenderStream& stream = started.value();
        shared.period_frames.store(stream.period_frames);
        start.answer(description(stream.endpoint.format));
        render_loop(stream, shared, start.stop_flag(), clock);
        (void)stream.endpoint.client->Stop();
    } catch (...) {  // a fault ends the worker; the session sees a failed device
        shared.failed.store(true);
    }
}

}  // namespace tavrinel::device::wasapi
