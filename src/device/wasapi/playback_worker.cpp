#include "device/wasapi/playback_worker.hpp"

#include <algorithm>
#include <cstring>

#include "core/stream_info.hpp"
#include "device/wasapi/endpoint_stream.hpp"

namespace tavrinel::device::wasapi {

using platform::ComPtr;

namespace {

// How long a full endpoint buffer is left to play before it is looked at again.
constexpr std::chrono::milliseconds kFullSleep{5};

struct RenderStream {
    EndpointStream endpoint;
    ComPtr<IAudioRenderClient> render;
    UINT32 buffer_frames = 0;
};

PlaybackError playback_error(const CaptureError& error) {
    switch (error.kind()) {
        case CaptureError::Kind::UnsupportedConfiguration:
        case CaptureError::Kind::InvalidInput: return PlaybackError::unsupported_configuration();
        case CaptureError::Kind::AccessDenied: return PlaybackError::access_denied();
        default: return PlaybackError::backend_failure();
    }
}

Result<RenderStream, PlaybackError> start_render(const DeviceSelector& selector) {
    auto initialized = initialize_endpoint_stream(eRender, selector, 0);
    if (!initialized.ok()) return Err(playback_error(initialized.error()));
    RenderStream stream{std::move(initialized).value(), {}, 0};
    IAudioClient& client = *stream.endpoint.client.get();
    if (FAILED(client.GetBufferSize(&stream.buffer_frames)) ||
        FAILED(client.GetService(IID_IAudioRenderClient, stream.render.put_void())) || !stream.render ||
        FAILED(client.Start())) {
        return Err(PlaybackError::backend_failure());
    }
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

// Until the stop flag: each pass gives the endpoint every free frame of its buffer, from the queue
// and padded with silence, counting a period that got less than it asked for as an underrun.
void render_loop(RenderStream& stream, PlaybackShared& shared, const std::atomic<bool>& stop,
                 platform::Clock& clock) {
    const std::size_t frame_bytes = std::size_t{stream.endpoint.format.channels} * 4;
    IAudioClient& client = *stream.endpoint.client.get();
    IAudioRenderClient& render = *stream.render.get();
    while (!stop.load()) {
        UINT32 padding = 0;
        if (FAILED(client.GetCurrentPadding(&padding))) break;
        const UINT32 free_frames = padding < stream.buffer_frames ? stream.buffer_frames - padding : 0;
        if (free_frames == 0) {
            clock.sleep_for(kFullSleep);
            continue;
        }
        BYTE* data = nullptr;
        if (FAILED(render.GetBuffer(free_frames, &data)) || data == nullptr) break;
        const std::size_t wanted = std::size_t{free_frames} * frame_bytes;
        const std::size_t written = fill_from_queue(shared, data, wanted);
        DWORD flags = 0;
        if (written == 0) {
            flags = AUDCLNT_BUFFERFLAGS_SILENT;
            shared.underruns.fetch_add(1);
        } else if (written < wanted) {
            std::memset(data + written, 0, wanted - written);
            shared.underruns.fetch_add(1);
        }
        (void)render.ReleaseBuffer(free_frames, flags);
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
        start.answer(description(stream.endpoint.format));
        render_loop(stream, shared, start.stop_flag(), clock);
        (void)stream.endpoint.client->Stop();
    } catch (...) {  // a fault ends the worker; the session sees a failed device
        shared.failed.store(true);
    }
}

}  // namespace tavrinel::device::wasapi
