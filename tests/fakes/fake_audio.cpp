#include "fakes/fake_audio.hpp"

#include <cstring>
#include <map>
#include <thread>

#include "fakes/fake_com_object.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

struct FakeAudio::State {
    std::mutex mutex;
    std::map<std::u16string, std::shared_ptr<FakeAudioScript>> scripts;
    std::optional<ActivationCall> last_activation;
    std::vector<std::thread> completions;
};

namespace {

constexpr GUID kFloatSubFormat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kPcmSubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::vector<std::uint8_t> format_bytes(WORD tag, WORD channels, DWORD rate, WORD bits, bool extensible,
                                       const GUID& sub_format) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : tag;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = rate;
    f.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    f.Format.wBitsPerSample = bits;
    f.Format.cbSize = extensible ? 22 : 0;
    f.Samples.wValidBitsPerSample = bits;
    f.SubFormat = sub_format;
    const std::size_t size = extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
    std::vector<std::uint8_t> out(size);
    std::memcpy(out.data(), &f, size);
    return out;
}

using std::chrono::nanoseconds;

// 100-ns units (REFERENCE_TIME, performance-counter positions) as clock time.
nanoseconds from_hns(REFERENCE_TIME t) { return nanoseconds(t * 100); }
UINT64 to_hns(nanoseconds t) { return static_cast<UINT64>(t.count() / 100); }

// One stream's state, shared by its audio client and the service it hands out (script mutex).
struct StreamState {
    explicit StreamState(std::shared_ptr<FakeAudioScript> s, EDataFlow f, bool process)
        : script(std::move(s)), flow(f), process_loopback(process) {}

    std::shared_ptr<FakeAudioScript> script;
    EDataFlow flow;
    bool process_loopback;
    bool initialized = false;
    bool loopback = false;
    bool running = false;
    WORD block_align = 0;
    DWORD rate = 0;
    UINT32 buffer_frames = 0;  // timed capture: the duration given to Initialize, in frames

    // Timed capture: the engine's periods since Start, the packets waiting to be read.
    struct Packet {
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 position = 0;
        UINT64 qpc = 0;
    };
    nanoseconds started_at{0};
    std::uint64_t periods_done = 0;
    UINT64 device_position = 0;
    bool discontinuity = false;  // the next packet stored follows a gap
    std::deque<Packet> waiting;

    UINT64 scripted_position = 0;  // untimed capture: the frames handed out so far

    bool timed() const { return script->clock != nullptr; }
    UINT32 period_frames() const {
        return static_cast<UINT32>(static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(script->period) / 10'000'000);
    }
    UINT32 waiting_frames() const {
        UINT32 total = 0;
        for (const Packet& p : waiting) total += p.frames;
        return total;
    }
    // Timed capture: stores the packets of the periods that have passed. One packet per device
    // period, positions counting from 0; a period that finds the buffer full is lost and the next
    // packet says DATA_DISCONTINUITY, its position one period further than what was read ("Loopback
    // Recording" and the _AUDCLNT_BUFFERFLAGS page; wine's capture.c test_capture, which finds
    // that on Windows before 10, the later ones move the position on without the flag).
    void capture_periods() {
        if (!timed() || !running || (flow == eRender && !loopback)) return;
        const nanoseconds period = from_hns(script->period);
        const auto due = static_cast<std::uint64_t>((script->clock->now() - started_at) / period);
        const UINT32 frames = period_frames();
        for (; periods_done < due; ++periods_done) {
            const nanoseconds at = started_at + period * static_cast<std::int64_t>(periods_done);
            bool audible = !loopback;
            if (loopback && !script->plays_at(at, &audible)) continue;  // the engine does not run
            Packet packet{frames, audible ? DWORD{0} : DWORD{AUDCLNT_BUFFERFLAGS_SILENT}, device_position, to_hns(at)};
            device_position += frames;
            if (waiting_frames() + frames > buffer_frames) {  // overrun: the period is lost
                discontinuity = true;
                continue;
            }
            if (discontinuity) packet.flags |= AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
            discontinuity = false;
            waiting.push_back(packet);
        }
    }
};

class FakeCaptureClient final : public FakeComObject<IAudioCaptureClient> {
public:
    explicit FakeCaptureClient(std::shared_ptr<StreamState> stream) : stream_(std::move(stream)), script_(stream_->script) {}

    // The size of the next packet, 0 when none waits (IAudioCaptureClient::GetNextPacketSize;
    // capture.c: 0 or one period, while GetCurrentPadding counts every packet waiting).
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        if (frames == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (stream_->timed()) {
            stream_->capture_periods();
            *frames = stream_->waiting.empty() ? 0 : stream_->waiting.front().frames;
            return S_OK;
        }
        if (script_->packets.empty() && script_->invalidated_when_drained) return AUDCLNT_E_DEVICE_INVALIDATED;
        *frames = script_->packets.empty() ? 0 : script_->packets.front().frames;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position,
                                        UINT64* qpc) override {
        // E_POINTER for a missing out-pointer, AUDCLNT_E_OUT_OF_ORDER while a packet is held,
        // AUDCLNT_S_BUFFER_EMPTY with nothing waiting (IAudioCaptureClient::GetBuffer; capture.c
        // test_capture).
        if (data == nullptr || frames == nullptr || flags == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (held_) return AUDCLNT_E_OUT_OF_ORDER;
        *data = nullptr;
        *frames = 0;
        *flags = 0;
        if (stream_->timed()) {
            stream_->capture_periods();
            if (stream_->waiting.empty()) return AUDCLNT_S_BUFFER_EMPTY;
            const StreamState::Packet packet = stream_->waiting.front();
            stream_->waiting.pop_front();
            current_ = FakePacket{packet.frames, packet.flags, {}};
            buffer_.assign(std::size_t{packet.frames} * stream_->block_align, 0xAB);
            if ((packet.flags & AUDCLNT_BUFFERFLAGS_SILENT) == 0) fill_samples(packet.position);
            if (position != nullptr) *position = packet.position;
            if (qpc != nullptr) *qpc = packet.qpc;
        } else {
            if (script_->packets.empty() && script_->invalidated_when_drained) return AUDCLNT_E_DEVICE_INVALIDATED;
            if (script_->packets.empty()) return AUDCLNT_S_BUFFER_EMPTY;
            current_ = std::move(script_->packets.front());
            script_->packets.pop_front();
            buffer_.assign(std::size_t{current_.frames} * stream_->block_align, 0xAB);
            if ((current_.flags & AUDCLNT_BUFFERFLAGS_SILENT) == 0) {
                std::memcpy(buffer_.data(), current_.data.data(), std::min(buffer_.size(), current_.data.size()));
            }
            if (position != nullptr) *position = stream_->scripted_position;
            if (qpc != nullptr) *qpc = 0;
            stream_->scripted_position += current_.frames;
        }
        held_ = true;
        *data = buffer_.data();
        *frames = current_.frames;
        *flags = current_.flags;
        return S_OK;
    }
    // A packet is released whole: another size is AUDCLNT_E_INVALID_SIZE, a release with nothing
    // held AUDCLNT_E_OUT_OF_ORDER unless it releases 0 frames (IAudioCaptureClient::ReleaseBuffer;
    // capture.c test_capture). Releasing 0 frames of a held packet ends the hold here.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) override {
        std::lock_guard lock(script_->mutex);
        if (!held_) return frames == 0 ? S_OK : AUDCLNT_E_OUT_OF_ORDER;
        if (frames != 0 && frames != current_.frames) return AUDCLNT_E_INVALID_SIZE;
        held_ = false;
        buffer_.assign(buffer_.size(), 0xCD);  // the endpoint reuses the memory at once
        ++script_->packets_released;
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IAudioCaptureClient; }
    void fill_samples(UINT64 position) {
        const std::size_t channels = stream_->block_align / 4;
        for (std::size_t frame = 0; frame < current_.frames; ++frame) {
            const float value = FakeAudioScript::sample_at(position + frame);
            for (std::size_t c = 0; c < channels; ++c) {
                std::memcpy(buffer_.data() + (frame * channels + c) * 4, &value, 4);
            }
        }
    }
    std::shared_ptr<StreamState> stream_;
    std::shared_ptr<FakeAudioScript> script_;
    FakePacket current_;
    std::vector<std::uint8_t> buffer_;
    bool held_ = false;
};

class FakeRenderClient final : public FakeComObject<IAudioRenderClient> {
public:
    FakeRenderClient(std::shared_ptr<FakeAudioScript> script, WORD block_align)
        : script_(std::move(script)), block_align_(block_align) {}

    // At most the free frames (buffer size minus padding), else AUDCLNT_E_BUFFER_TOO_LARGE; a
    // second GetBuffer before the release, even of 0 frames, is AUDCLNT_E_OUT_OF_ORDER with a null
    // buffer; the buffer is not cleared, as Windows 10 does not clear it
    // (IAudioRenderClient::GetBuffer; render.c test_padding).
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) override {
        if (data == nullptr) return E_POINTER;
        *data = nullptr;
        std::lock_guard lock(script_->mutex);
        if (script_->invalidated) return AUDCLNT_E_DEVICE_INVALIDATED;
        if (held_) return AUDCLNT_E_OUT_OF_ORDER;
        script_->drain_render();
        if (frames > script_->buffer_frames - std::min(script_->padding, script_->buffer_frames)) {
            return AUDCLNT_E_BUFFER_TOO_LARGE;
        }
        if (frames == 0) return S_OK;
        buffer_.assign(std::size_t{frames} * block_align_, 0xAB);
        requested_ = frames;
        held_ = true;
        *data = buffer_.data();
        return S_OK;
    }
    // At most the frames asked for (AUDCLNT_E_INVALID_SIZE), no flag but SILENT (E_INVALIDARG);
    // SILENT plays the frames as silence whatever the buffer holds
    // (IAudioRenderClient::ReleaseBuffer; render.c test_padding).
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames, DWORD flags) override {
        std::lock_guard lock(script_->mutex);
        if (!held_) return frames == 0 ? S_OK : AUDCLNT_E_OUT_OF_ORDER;
        if (frames > requested_) return AUDCLNT_E_INVALID_SIZE;
        if ((flags & ~DWORD{AUDCLNT_BUFFERFLAGS_SILENT}) != 0) return E_INVALIDARG;
        held_ = false;
        const std::size_t bytes = std::size_t{frames} * block_align_;
        if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0) {
            script_->rendered.insert(script_->rendered.end(), bytes, 0);
        } else {
            script_->rendered.insert(script_->rendered.end(), buffer_.begin(), buffer_.begin() + bytes);
        }
        script_->releases.push_back({frames, flags});
        script_->padding += frames;
        buffer_.assign(buffer_.size(), 0xCD);  // the endpoint takes the memory back at once
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IAudioRenderClient; }
    std::shared_ptr<FakeAudioScript> script_;
    WORD block_align_;
    std::vector<std::uint8_t> buffer_;
    UINT32 requested_ = 0;
    bool held_ = false;
};

class FakeAudioClient final : public FakeComObject<IAudioClient> {
public:
    FakeAudioClient(std::shared_ptr<FakeAudioScript> script, EDataFlow flow, bool process_loopback = false)
        : stream_(std::make_shared<StreamState>(script, flow, process_loopback)), script_(std::move(script)) {}
    ~FakeAudioClient() override {
        std::lock_guard lock(script_->mutex);
        stop_running();  // a released client's stream ends
    }

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration,
                                         REFERENCE_TIME, const WAVEFORMATEX* format, LPCGUID) override {
        // E_POINTER without a format, AUDCLNT_E_ALREADY_INITIALIZED the second time, loopback only
        // on a render endpoint (IAudioClient::Initialize, "Loopback Recording"; capture.c and
        // render.c test_audioclient). Exclusive mode is not modelled: it is refused.
        if (format == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (stream_->initialized) return AUDCLNT_E_ALREADY_INITIALIZED;
        if (mode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if ((flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0 && stream_->flow != eRender) {
            return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
        }
        script_->initialize_flags.push_back(flags);
        script_->initialize_durations.push_back(duration);
        stream_->initialized = true;
        stream_->loopback = (flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
        stream_->block_align = format->nBlockAlign;
        stream_->rate = format->nSamplesPerSec;
        // The buffer is at least the requested duration and never shorter than a period
        // (IAudioClient::Initialize: the engine may allocate a larger buffer; render.c initializes
        // with a duration of 0 and gets a usable buffer).
        const REFERENCE_TIME buffered = std::max(duration, script_->period);
        stream_->buffer_frames = static_cast<UINT32>(static_cast<std::uint64_t>(stream_->rate) *
                                                     static_cast<std::uint64_t>(buffered) / 10'000'000);
        return S_OK;
    }
    // Before Initialize every call on the stream answers AUDCLNT_E_NOT_INITIALIZED (capture.c and
    // render.c test_uninitialized).
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        if (frames == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (!stream_->initialized) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = stream_->timed() && stream_->flow != eRender ? stream_->buffer_frames : script_->buffer_frames;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* frames) override {
        if (frames == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (!stream_->initialized) return AUDCLNT_E_NOT_INITIALIZED;
        if (script_->invalidated) return AUDCLNT_E_DEVICE_INVALIDATED;
        if (renders()) {
            script_->drain_render();
            *frames = script_->padding;
        } else {
            stream_->capture_periods();
            *frames = stream_->waiting_frames();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        if (format == nullptr) return E_POINTER;
        *format = nullptr;
        if (stream_->process_loopback) return E_NOTIMPL;  // see the top of fake_audio.hpp
        std::lock_guard lock(script_->mutex);
        if (script_->get_mix_format_fails) return *script_->get_mix_format_fails;
        auto* copy = static_cast<std::uint8_t*>(CoTaskMemAlloc(script_->mix_format.size()));
        std::memcpy(copy, script_->mix_format.data(), script_->mix_format.size());
        *format = reinterpret_cast<WAVEFORMATEX*>(copy);
        return S_OK;
    }
    // Either out-pointer may be null, not both (IAudioClient::GetDevicePeriod; capture.c
    // test_audioclient); the minimum is below the default (render.c test_padding).
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* default_period, REFERENCE_TIME* minimum_period) override {
        if (default_period == nullptr && minimum_period == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (default_period != nullptr) *default_period = script_->period;
        if (minimum_period != nullptr) *minimum_period = script_->period / 3;
        return S_OK;
    }
    // Start on a started stream is AUDCLNT_E_NOT_STOPPED, Stop on a stopped one S_FALSE
    // (IAudioClient::Start and ::Stop; capture.c test_audioclient).
    HRESULT STDMETHODCALLTYPE Start() override {
        std::lock_guard lock(script_->mutex);
        if (!stream_->initialized) return AUDCLNT_E_NOT_INITIALIZED;
        if (stream_->running) return AUDCLNT_E_NOT_STOPPED;
        stream_->running = true;
        script_->started = true;
        script_->stopped = false;
        if (script_->clock == nullptr) return S_OK;
        const nanoseconds now = script_->clock->now();
        stream_->started_at = now;
        stream_->periods_done = 0;
        stream_->discontinuity = true;  // the first packet after a state transition
        if (renders()) {
            script_->render_engine = FakeAudioScript::RenderEngine{now, 0, stream_->period_frames()};
            script_->playing.push_back({now, std::nullopt, false});
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        std::lock_guard lock(script_->mutex);
        if (!stream_->initialized) return AUDCLNT_E_NOT_INITIALIZED;
        if (!stream_->running) return S_FALSE;
        stop_running();
        script_->stopped = true;
        return S_OK;
    }
    // The capture service on a capture or loopback stream, the render service on a render stream,
    // else AUDCLNT_E_WRONG_ENDPOINT_TYPE (IAudioClient::GetService).
    HRESULT STDMETHODCALLTYPE GetService(REFIID riid, void** service) override {
        if (service == nullptr) return E_POINTER;
        *service = nullptr;
        std::lock_guard lock(script_->mutex);
        if (!stream_->initialized) return AUDCLNT_E_NOT_INITIALIZED;
        if (riid == IID_IAudioCaptureClient) {
            if (renders()) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
            *service = static_cast<IAudioCaptureClient*>(new FakeCaptureClient(stream_));
            return S_OK;
        }
        if (riid == IID_IAudioRenderClient) {
            if (!renders()) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
            *service = static_cast<IAudioRenderClient*>(new FakeRenderClient(script_, stream_->block_align));
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IAudioClient; }
    bool renders() const { return stream_->flow == eRender && !stream_->loopback; }
    void stop_running() {  // mutex held
        if (!stream_->running) return;
        stream_->running = false;
        if (script_->clock == nullptr || !renders()) return;
        script_->drain_render();
        script_->render_engine.reset();
        const nanoseconds now = script_->clock->now();
        for (FakeAudioScript::Playing& p : script_->playing) {
            if (!p.audible && !p.until) {
                p.until = now;
                break;
            }
        }
    }
    std::shared_ptr<StreamState> stream_;
    std::shared_ptr<FakeAudioScript> script_;
};

class FakeActivation final : public FakeComObject<IActivateAudioInterfaceAsyncOperation> {
public:
    FakeActivation(HRESULT result, std::shared_ptr<FakeAudioScript> script) : result_(result), script_(std::move(script)) {}
    HRESULT STDMETHODCALLTYPE GetActivateResult(HRESULT* result, IUnknown** object) override {
        if (result == nullptr || object == nullptr) return E_POINTER;
        *result = result_;
        *object = nullptr;
        if (SUCCEEDED(result_) && script_) *object = new FakeAudioClient(script_, eRender, true);
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IActivateAudioInterfaceAsyncOperation; }
    HRESULT result_;
    std::shared_ptr<FakeAudioScript> script_;
};

}  // namespace

void FakeAudioScript::play_elsewhere(bool on) {
    std::lock_guard lock(mutex);
    const std::chrono::nanoseconds now = clock != nullptr ? clock->now() : std::chrono::nanoseconds(0);
    if (on) {
        playing.push_back({now, std::nullopt, true});
        return;
    }
    for (Playing& p : playing) {
        if (p.audible && !p.until) p.until = now;
    }
}

bool FakeAudioScript::plays_at(std::chrono::nanoseconds time, bool* audible) const {
    bool plays = false;
    *audible = false;
    for (const Playing& p : playing) {
        if (p.from <= time && (!p.until || time < *p.until)) {
            plays = true;
            *audible = *audible || p.audible;
        }
    }
    return plays;
}

// A started render stream plays one period per period; a period that finds less than a period
// written is a glitch ("Rendering a Stream"; render.c test_padding: the padding falls as the
// engine plays).
void FakeAudioScript::drain_render() {
    if (clock == nullptr || !render_engine) return;
    const std::chrono::nanoseconds period_time(period * 100);
    const auto due = static_cast<std::uint64_t>((clock->now() - render_engine->started_at) / period_time);
    for (; render_engine->periods_done < due; ++render_engine->periods_done) {
        if (padding < render_engine->period_frames) ++glitches;
        padding -= std::min(padding, render_engine->period_frames);
    }
}

UINT32 FakeAudioScript::queued_frames() {
    std::lock_guard lock(mutex);
    drain_render();
    return padding;
}

std::vector<std::uint8_t> float_mix_format(WORD channels, DWORD rate, bool extensible) {
    return format_bytes(WAVE_FORMAT_IEEE_FLOAT, channels, rate, 32, extensible, kFloatSubFormat);
}

std::vector<std::uint8_t> pcm16_mix_format(WORD channels, DWORD rate) {
    return format_bytes(WAVE_FORMAT_PCM, channels, rate, 16, true, kPcmSubFormat);
}

FakeAudio::FakeAudio(FakeMachine& machine) : state_(std::make_shared<State>()) {
    std::shared_ptr<State> state = state_;
    machine.set_activator([state](EDataFlow flow, const std::u16string& id, REFIID iid, void** object) -> HRESULT {
        std::shared_ptr<FakeAudioScript> script;
        {
            std::lock_guard lock(state->mutex);
            const auto it = state->scripts.find(id);
            if (it != state->scripts.end()) script = it->second;
        }
        if (!script || !(iid == IID_IAudioClient)) return E_NOINTERFACE;
        *object = static_cast<IAudioClient*>(new FakeAudioClient(script, flow));
        return S_OK;
    });
}

FakeAudio::~FakeAudio() { finish_completions(); }

void FakeAudio::finish_completions() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(state_->mutex);
        threads.swap(state_->completions);
    }
    for (std::thread& t : threads) t.join();
}

std::shared_ptr<FakeAudioScript> FakeAudio::script(const std::u16string& endpoint_id) {
    std::lock_guard lock(state_->mutex);
    auto& slot = state_->scripts[endpoint_id];
    if (!slot) slot = std::make_shared<FakeAudioScript>();
    return slot;
}

void FakeAudio::install_process_loopback(Completion completion, HRESULT result, std::shared_ptr<FakeAudioScript> script) {
    std::shared_ptr<State> state = state_;
    using platform::win32::Registry;
    hooks_.set<&Registry::activate_audio_interface_async>(
        [state, completion, result, script](LPCWSTR path, REFIID, PROPVARIANT* params,
                                            IActivateAudioInterfaceCompletionHandler* handler,
                                            IActivateAudioInterfaceAsyncOperation** operation) -> HRESULT {
            if (path == nullptr || handler == nullptr) return E_POINTER;
            ActivationCall call;
            call.path = path;
            if (params != nullptr) {
                call.vt = params->vt;
                call.blob_size = params->blob.cbSize;
                if (params->vt == VT_BLOB && params->blob.cbSize == sizeof(AUDIOCLIENT_ACTIVATION_PARAMS)) {
                    std::memcpy(&call.params, params->blob.pBlobData, sizeof(call.params));
                }
            }
            auto* op = new FakeActivation(result, script);
            *operation = op;
            std::lock_guard lock(state->mutex);
            state->last_activation = call;
            // The operation completes on a thread of the system's, never inside the call
            // (ActivateAudioInterfaceAsync; wine dlls/mmdevapi/tests/mmdevenum.c
            // test_ActivateAudioInterfaceAsync checks the handler runs on another thread).
            if (completion == Completion::Completes) {
                op->AddRef();
                handler->AddRef();
                state->completions.emplace_back([op, handler] {
                    handler->ActivateCompleted(op);
                    handler->Release();
                    op->Release();
                });
            }
            return S_OK;
        });
}

std::optional<FakeAudio::ActivationCall> FakeAudio::last_activation() const {
    std::lock_guard lock(state_->mutex);
    return state_->last_activation;
}

}  // namespace tavrinel::fakes
