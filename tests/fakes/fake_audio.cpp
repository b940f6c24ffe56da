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

class FakeCaptureClient final : public FakeComObject<IAudioCaptureClient> {
public:
    explicit FakeCaptureClient(std::shared_ptr<FakeAudioScript> script, WORD block_align)
        : script_(std::move(script)), block_align_(block_align) {}

    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        if (frames == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (script_->packets.empty() && script_->invalidated_when_drained) return AUDCLNT_E_DEVICE_INVALIDATED;
        *frames = script_->packets.empty() ? 0 : script_->packets.front().frames;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64*, UINT64*) override {
        if (data == nullptr || frames == nullptr || flags == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (held_) return AUDCLNT_E_OUT_OF_ORDER;
        if (script_->packets.empty() && script_->invalidated_when_drained) return AUDCLNT_E_DEVICE_INVALIDATED;
        *data = nullptr;
        *frames = 0;
        *flags = 0;
        if (script_->packets.empty()) return AUDCLNT_S_BUFFER_EMPTY;
        current_ = std::move(script_->packets.front());
        script_->packets.pop_front();
        buffer_.assign(std::size_t{current_.frames} * block_align_, 0xAB);
        if ((current_.flags & AUDCLNT_BUFFERFLAGS_SILENT) == 0) {
            std::memcpy(buffer_.data(), current_.data.data(), std::min(buffer_.size(), current_.data.size()));
        }
        held_ = true;
        *data = buffer_.data();
        *frames = current_.frames;
        *flags = current_.flags;
        return S_OK;
    }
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
    std::shared_ptr<FakeAudioScript> script_;
    WORD block_align_;
    FakePacket current_;
    std::vector<std::uint8_t> buffer_;
    bool held_ = false;
};

class FakeRenderClient final : public FakeComObject<IAudioRenderClient> {
public:
    FakeRenderClient(std::shared_ptr<FakeAudioScript> script, WORD block_align)
        : script_(std::move(script)), block_align_(block_align) {}

    HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) override {
        if (data == nullptr) return E_POINTER;
        *data = nullptr;
        std::lock_guard lock(script_->mutex);
        if (script_->invalidated) return AUDCLNT_E_DEVICE_INVALIDATED;
        if (held_) return AUDCLNT_E_OUT_OF_ORDER;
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
    FakeAudioClient(std::shared_ptr<FakeAudioScript> script, EDataFlow flow) : script_(std::move(script)), flow_(flow) {}

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration,
                                         REFERENCE_TIME, const WAVEFORMATEX* format, LPCGUID) override {
        if (format == nullptr) return E_POINTER;
        std::lock_guard lock(script_->mutex);
        if (initialized_) return AUDCLNT_E_ALREADY_INITIALIZED;
        if (mode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if ((flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0 && flow_ != eRender) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
        script_->initialize_flags.push_back(flags);
        script_->initialize_durations.push_back(duration);
        initialized_ = true;
        loopback_ = (flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
        block_align_ = format->nBlockAlign;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        if (frames == nullptr) return E_POINTER;
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        std::lock_guard lock(script_->mutex);
        *frames = script_->buffer_frames;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* frames) override {
        if (frames == nullptr) return E_POINTER;
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        std::lock_guard lock(script_->mutex);
        if (script_->invalidated) return AUDCLNT_E_DEVICE_INVALIDATED;
        *frames = flow_ == eRender && !loopback_ ? script_->padding : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        if (format == nullptr) return E_POINTER;
        *format = nullptr;
        std::lock_guard lock(script_->mutex);
        if (script_->get_mix_format_fails) return *script_->get_mix_format_fails;
        auto* copy = static_cast<std::uint8_t*>(CoTaskMemAlloc(script_->mix_format.size()));
        std::memcpy(copy, script_->mix_format.data(), script_->mix_format.size());
        *format = reinterpret_cast<WAVEFORMATEX*>(copy);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override {
        std::lock_guard lock(script_->mutex);
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        if (script_->started && !script_->stopped) return AUDCLNT_E_NOT_STOPPED;
        script_->started = true;
        script_->stopped = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        std::lock_guard lock(script_->mutex);
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        if (!script_->started || script_->stopped) return S_FALSE;
        script_->stopped = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetService(REFIID riid, void** service) override {
        if (service == nullptr) return E_POINTER;
        *service = nullptr;
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        if (riid == IID_IAudioCaptureClient) {
            if (flow_ == eRender && !loopback_) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
            *service = static_cast<IAudioCaptureClient*>(new FakeCaptureClient(script_, block_align_));
            return S_OK;
        }
        if (riid == IID_IAudioRenderClient) {
            if (flow_ != eRender || loopback_) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
            *service = static_cast<IAudioRenderClient*>(new FakeRenderClient(script_, block_align_));
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IAudioClient; }
    std::shared_ptr<FakeAudioScript> script_;
    EDataFlow flow_;
    bool initialized_ = false;
    bool loopback_ = false;
    WORD block_align_ = 0;
};

class FakeActivation final : public FakeComObject<IActivateAudioInterfaceAsyncOperation> {
public:
    FakeActivation(HRESULT result, std::shared_ptr<FakeAudioScript> script) : result_(result), script_(std::move(script)) {}
    HRESULT STDMETHODCALLTYPE GetActivateResult(HRESULT* result, IUnknown** object) override {
        if (result == nullptr || object == nullptr) return E_POINTER;
        *result = result_;
        *object = nullptr;
        if (SUCCEEDED(result_) && script_) *object = new FakeAudioClient(script_, eRender);
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IActivateAudioInterfaceAsyncOperation; }
    HRESULT result_;
    std::shared_ptr<FakeAudioScript> script_;
};

}  // namespace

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
