#include "fakes/fake_mf_transform.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <type_traits>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_mf_buffers.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;

struct FakeTransformSystem::State : MfObjectLog {
    mutable std::mutex mutex;  // over what follows
    std::vector<UINT32> enum_flags;
    std::vector<FakeInput> inputs;
    std::vector<FakeTypeRecord> input_types;
    std::vector<FakeTypeRecord> output_types;
    std::vector<MFT_MESSAGE_TYPE> messages;
    std::vector<FakeDecoderTransform> transforms;
    ID3D11Device* device = nullptr;  // the GPU's, held by the system
};

namespace {

using State = FakeTransformSystem::State;
using StatePtr = std::shared_ptr<State>;

// IMFVideoSampleAllocator::AllocateSample with no free sample.
constexpr HRESULT kSampleAllocatorEmpty = hresult_of(0xC00D4A3Eu);

// What a media type set on a transform said.
FakeTypeRecord record_of(const FakeMfMediaType& type) {
    FakeTypeRecord out;
    out.major = type.find<GUID>(MF_MT_MAJOR_TYPE).value_or(GUID{});
    out.subtype = type.find<GUID>(MF_MT_SUBTYPE).value_or(GUID{});
    out.frame_size = type.find<UINT64>(MF_MT_FRAME_SIZE);
    out.interlace = type.find<UINT32>(MF_MT_INTERLACE_MODE);
    using Blob = std::vector<std::uint8_t>;
    out.sequence_header = type.find<Blob>(MF_MT_MPEG_SEQUENCE_HEADER).value_or(Blob{});
    return out;
}

FakeMfBufferShape::Kind kind_of(FakeOutputBuffer buffer) {
    switch (buffer) {
        case FakeOutputBuffer::Contiguous: return FakeMfBufferShape::Kind::Memory;
        case FakeOutputBuffer::TwoD: return FakeMfBufferShape::Kind::TwoD;
        case FakeOutputBuffer::TwoDBounded: return FakeMfBufferShape::Kind::TwoDBounded;
        case FakeOutputBuffer::Dxgi: return FakeMfBufferShape::Kind::Dxgi;
    }
    return FakeMfBufferShape::Kind::Memory;
}

// ---- Pictures ----

std::uint8_t pixel(int frame, int plane, std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>(frame * 31 + plane * 101 + y * 7 + x * 3);
}

// What lies outside the shown part of a frame. Windows' H.264 decoder leaves whatever was in the
// surface there (wine's conformance test of the H.264 decoder, dlls/mf/tests/transform.c: "pad
// the data with garbage"): bytes that are no picture's.
std::uint8_t padding(int frame, std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>(0xA5 ^ (frame * 17 + y * 29 + x * 13));
}

UINT32 chroma_rows(UINT32 height) { return height / 2 + height % 2; }
UINT32 chroma_row_bytes(UINT32 width) { return 2 * (width / 2 + width % 2); }

// A decoder's frames are whole macroblocks: an 82x84 stream comes out in 96x96 frames (wine's
// conformance test of the H.264 decoder).
FakePictureSize frame_of(FakePictureSize shown) { return {(shown.width + 15) / 16 * 16, (shown.height + 15) / 16 * 16}; }

// Writes frame `frame` (the picture shown at its top left, padding around it) with rows `pitch`
// bytes apart starting at scanline0; the chroma plane follows all the frame's rows.
void write_picture(int frame, FakePictureSize shown, std::uint8_t* scanline0, std::int64_t pitch) {
    const FakePictureSize whole = frame_of(shown);
    for (UINT32 y = 0; y < whole.height; ++y) {
        for (UINT32 x = 0; x < whole.width; ++x) {
            const bool inside = x < shown.width && y < shown.height;
            scanline0[y * pitch + x] = inside ? pixel(frame, 0, x, y) : padding(frame, x, y);
        }
    }
    std::uint8_t* chroma = scanline0 + whole.height * pitch;
    for (UINT32 y = 0; y < whole.height / 2; ++y) {
        for (UINT32 x = 0; x < whole.width; ++x) {
            const bool inside = x < chroma_row_bytes(shown.width) && y < chroma_rows(shown.height);
            chroma[y * pitch + x] = inside ? pixel(frame, 1, x, y) : padding(frame, x, whole.height + y);
        }
    }
}

// The texture array a hardware decoder writes its pictures into: NV12, its size aligned to whole
// macroblocks, four slices.
platform::ComPtr<ID3D11Texture2D> output_texture(ID3D11Device* device, FakePictureSize picture) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = frame_of(picture).width;
    desc.Height = frame_of(picture).height;
    desc.MipLevels = 1;
    desc.ArraySize = 4;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc = {1, 0};
    desc.BindFlags = D3D11_BIND_DECODER;
    platform::ComPtr<ID3D11Texture2D> texture;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, texture.put()))) texture.reset();
    return texture;
}

// ---- The transform ----

struct PendingInput {
    LONGLONG time = 0;
    LONGLONG duration = 0;
    std::optional<FakePictureSize> size;  // what the last listed SPS given declared
};

// The NAL units of an Annex B payload, each without its start code.
std::vector<std::vector<std::uint8_t>> annex_b_units(const std::vector<std::uint8_t>& payload) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 3 <= payload.size(); ++i) {
        if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<std::vector<std::uint8_t>> units;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : payload.size();
        // The zero byte of a 4-byte start code belongs to the next start code, not this unit.
        if (k + 1 < starts.size() && end > starts[k] && payload[end - 1] == 0) --end;
        units.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                           payload.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return units;
}

// The ue(v) fields at the start of an H.264 unit, emulation prevention removed (ITU-T H.264 7.4.1,
// 9.1). None for a code cut short.
class UnitFields {
public:
    // From `skip_bytes` on (the NAL header and whatever fixed fields follow it).
    UnitFields(const std::vector<std::uint8_t>& unit, std::size_t skip_bytes) : at_(8 * skip_bytes) {
        int zeros = 0;
        for (const std::uint8_t byte : unit) {
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            bytes_.push_back(byte);
        }
    }
    std::optional<std::uint32_t> ue() {
        int zeros = 0;
        for (;;) {
            const auto bit = next();
            if (!bit) return std::nullopt;
            if (*bit == 1) break;
            if (++zeros > 31) return std::nullopt;
        }
        std::uint32_t suffix = 0;
        for (int i = 0; i < zeros; ++i) {
            const auto bit = next();
            if (!bit) return std::nullopt;
            suffix = (suffix << 1) | *bit;
        }
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + suffix);
    }

private:
    std::optional<std::uint32_t> next() {
        if (at_ / 8 >= bytes_.size()) return std::nullopt;
        const std::uint32_t bit = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
        ++at_;
        return bit;
    }
    std::size_t at_;
    std::vector<std::uint8_t> bytes_;
};

class FakeTransform final : public FakeMfEventTransformBase {
public:
    FakeTransform(StatePtr state, FakeDecoderTransform script)
        : FakeMfEventTransformBase(script.async),
          state_(std::move(state)),
          script_(std::move(script)),
          picture_(script_.picture) {
        attributes_ = new FakeMfAttributes(state_);
        if (script_.async) attributes_->put(MF_TRANSFORM_ASYNC, UINT32{1});
        if (script_.d3d11_aware) attributes_->put(MF_SA_D3D11_AWARE, *script_.d3d11_aware);
    }
    ~FakeTransform() override {
        attributes_->Release();
        if (output_type_ != nullptr) output_type_->Release();
        if (input_type_ != nullptr) input_type_->Release();
        if (manager_ != nullptr) manager_->Release();
        for (IMFMediaEvent* event : events_) event->Release();
        for (IMFSample* sample : pool_) sample->Release();
    }

    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) override {
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr) return E_POINTER;
        *info = MFT_INPUT_STREAM_INFO{};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override {
        if (auto hr = enter("GetOutputStreamInfo")) return *hr;
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr) return E_POINTER;
        info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                        MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE |
                        (provides_samples() ? DWORD{MFT_OUTPUT_STREAM_PROVIDES_SAMPLES} : DWORD{0});
        info->cbSize = script_.output_size.value_or(static_cast<DWORD>(contiguous_size()));
        info->cbAlignment = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** attributes) override {
        if (auto hr = enter("GetAttributes")) return *hr;
        if (attributes == nullptr) return E_POINTER;
        *attributes = nullptr;
        if (!script_.has_attributes) return E_NOTIMPL;
        attributes_->AddRef();
        *attributes = attributes_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (index != 0) return MF_E_NO_MORE_TYPES;
        auto* made = new FakeMfMediaType(state_);
        made->put(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        made->put(MF_MT_SUBTYPE, script_.input_subtype);
        *type = made;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (auto hr = enter("GetOutputAvailableType")) return *hr;
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (input_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (index >= script_.offered_subtypes.size()) return MF_E_NO_MORE_TYPES;
        *type = output_type_offer(script_.offered_subtypes[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("SetInputType")) return *hr;
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) {
            replace(input_type_, nullptr);
            return S_OK;
        }
        auto* fake = static_cast<FakeMfMediaType*>(type);
        const FakeTypeRecord record = record_of(*fake);
        if (!(record.major == MFMediaType_Video) || !(record.subtype == script_.input_subtype)) {
            return MF_E_INVALIDMEDIATYPE;
        }
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
        {
            std::lock_guard lock(state_->mutex);
            state_->input_types.push_back(record);
        }
        replace(input_type_, fake);
        // Setting the input type discards the decoder that has the stream's parameter sets: the
        // one made at the next SetOutputType has none (wine's video_decoder.c: SetInputType
        // destroys its wg_transform, whose new GStreamer parser and decoder start empty).
        sps_by_id_.clear();
        pps_sps_.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("SetOutputType")) return *hr;
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (input_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (type == nullptr) {
            replace(output_type_, nullptr);
            return S_OK;
        }
        auto* fake = static_cast<FakeMfMediaType*>(type);
        const FakeTypeRecord record = record_of(*fake);
        // Only NV12 is written; a type offered in another format is refused here.
        if (!(record.major == MFMediaType_Video) || !(record.subtype == MFVideoFormat_NV12)) {
            return MF_E_INVALIDMEDIATYPE;
        }
        // Only at the size it offers: after a stream change the old size is refused (wine's
        // conformance test of the H.264 decoder: "we can change it, but only with the correct
        // frame size").
        if (record.frame_size && *record.frame_size != packed(offered_size())) return MF_E_INVALIDMEDIATYPE;
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
        {
            std::lock_guard lock(state_->mutex);
            state_->output_types.push_back(record);
        }
        replace(output_type_, fake);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD stream, IMFMediaType** type) override {
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        return current(stream, input_type_, type);
    }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD stream, IMFMediaType** type) override {
        if (auto hr = enter("GetOutputCurrentType")) return *hr;
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        return current(stream, output_type_, type);
    }
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override {
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (flags == nullptr) return E_POINTER;
        *flags = picture_ready() ? 0 : MFT_INPUT_STATUS_ACCEPT_DATA;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* flags) override {
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (flags == nullptr) return E_POINTER;
        *flags = picture_ready() ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override {
        if (auto hr = enter("ProcessMessage")) return *hr;
        {
            std::lock_guard lock(state_->mutex);
            state_->messages.push_back(message);
        }
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        switch (message) {
            case MFT_MESSAGE_SET_D3D_MANAGER: return set_manager(param);
            case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
                // Several requests for input may come before any input ("Asynchronous MFTs",
                // Processing Data: one METransformNeedInput for each input it can take).
                while (script_.async && need_input_credit_ < script_.input_requests_at_start) ask_for_input();
                return S_OK;
            case MFT_MESSAGE_COMMAND_FLUSH: pending_.clear(); return S_OK;
            case MFT_MESSAGE_COMMAND_DRAIN:
                draining_ = true;
                drain_hold_ = script_.async ? script_.drain_latency : 0;
                announce_output();
                return S_OK;
            default: return S_OK;
        }
    }

    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override {
        if (auto hr = enter("ProcessInput")) return *hr;
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (sample == nullptr) return E_POINTER;
        if (flags != 0) return E_INVALIDARG;
        if (input_type_ == nullptr || output_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (script_.async) {
            if (need_input_credit_ == 0) return MF_E_NOTACCEPTING;
            --need_input_credit_;
        } else if (picture_ready()) {
            return MF_E_NOTACCEPTING;
        }
        record_input(*static_cast<FakeMfSample*>(sample));
        draining_ = false;
        if (script_.async) {
            announce_output();
            if (!picture_ready()) ask_for_input();
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                                            DWORD* status) override {
        if (auto hr = enter("ProcessOutput")) return *hr;
        if (locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (buffers == nullptr || status == nullptr) return E_POINTER;
        if (count != 1 || flags != 0) return E_INVALIDARG;
        *status = 0;
        buffers[0].dwStatus = 0;
        if (script_.async) {
            // Only answers a METransformHaveOutput it sent.
            if (have_output_credit_ == 0) return E_UNEXPECTED;
        }
        if (input_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (output_type_ == nullptr) {
            buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
            return MF_E_TRANSFORM_STREAM_CHANGE;
        }
        if (!picture_ready()) {
            if (script_.async) have_output_credit_ = 0;
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        }
        if (change_due()) {
            // The new type is offered; the current one stays as the client set it, and the next
            // call hands out a picture in the new frame whether or not the client set the offered
            // type (wine's conformance test of the H.264 decoder: "current output type is still
            // the one we selected", then ProcessOutput succeeds).
            known_ = true;
            signalled_ = frame_of(picture_);
            buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
            *status = MFT_PROCESS_OUTPUT_STATUS_NEW_STREAMS;
            return MF_E_TRANSFORM_STREAM_CHANGE;
        }
        const bool ours = buffers[0].pSample != nullptr;
        if (ours == provides_samples()) return E_INVALIDARG;
        // A pool of surfaces all still held by the client: IMFVideoSampleAllocator::AllocateSample
        // answers MF_E_SAMPLEALLOCATOR_EMPTY, which the transform passes on (wine's H.264
        // decoder does so).
        if (!ours && !surface_free()) return kSampleAllocatorEmpty;
        const PendingInput input = pending_.front();
        IMFSample* produced = nullptr;
        if (ours) {
            const HRESULT hr = write_into(*static_cast<FakeMfSample*>(buffers[0].pSample));
            if (FAILED(hr)) return hr;
            produced = buffers[0].pSample;
        } else {
            produced = provide_sample();
            buffers[0].pSample = produced;
        }
        constexpr LONGLONG kCountedDuration = 333667;  // 1001/30000 s in 100 ns units
        produced->SetSampleTime(script_.counts_its_own_times ? frames_out_ * kCountedDuration : input.time);
        produced->SetSampleDuration(script_.counts_its_own_times ? kCountedDuration : input.duration);
        pending_.pop_front();
        ++frames_out_;
        if (script_.async) {
            --have_output_credit_;
            if (draining_ && have_output_credit_ == 0) announce_output();
            if (!picture_ready() && need_input_credit_ == 0 && !draining_) ask_for_input();
        }
        return S_OK;
    }

    // The stream-changing methods it does not support; locked first, like every other.
    HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override { return locked_or(E_NOTIMPL); }
    HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override { return locked_or(E_NOTIMPL); }
    HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override { return locked_or(E_NOTIMPL); }
    HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override { return locked_or(E_NOTIMPL); }

    HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) override {
        if (auto hr = enter("IMFMediaEventGenerator::GetEvent")) return *hr;
        if (event == nullptr) return E_POINTER;
        *event = nullptr;
        if (events_.empty() && drain_hold_ > 0 && --drain_hold_ == 0 && announcement_held_) {
            // The drain worked on in the background is done: its announcements are queued now.
            announcement_held_ = false;
            announce_output();
        }
        if (events_.empty()) return (flags & MF_EVENT_FLAG_NO_WAIT) != 0 ? MF_E_NO_EVENTS_AVAILABLE : E_NOTIMPL;
        *event = events_.front();
        events_.pop_front();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType type, REFGUID, HRESULT, const PROPVARIANT*) override {
        events_.push_back(new FakeMfEvent(state_, type));
        return S_OK;
    }

private:
    std::optional<HRESULT> enter(const char* method) { return state_->enter(std::string("IMFTransform::") + method); }

    // "Asynchronous MFTs" (Media Foundation documentation, "Unlocking Asynchronous MFTs"): until
    // the client sets MF_TRANSFORM_ASYNC_UNLOCK, every IMFTransform method answers
    // MF_E_TRANSFORM_ASYNC_LOCKED except GetAttributes, GetInputStreamAttributes,
    // GetOutputStreamAttributes, GetStreamCount, GetStreamIDs and GetStreamLimits; ProcessMessage
    // is no exception, not even for MFT_MESSAGE_SET_D3D_MANAGER. The event generator methods work.
    bool locked() const {
        if (!script_.async) return false;
        auto value = attributes_->find<UINT32>(MF_TRANSFORM_ASYNC_UNLOCK);
        return !value || *value == 0;
    }
    HRESULT locked_or(HRESULT hr) const { return locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : hr; }
    template <class T>
    static void replace(T*& slot, std::type_identity_t<T>* value) {
        if (value != nullptr) value->AddRef();
        if (slot != nullptr) slot->Release();
        slot = value;
    }
    HRESULT current(DWORD stream, FakeMfMediaType* slot, IMFMediaType** type) {
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (slot == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        slot->AddRef();
        *type = slot;
        return S_OK;
    }
    // "Supporting Direct3D 11 Video Decoding in Media Foundation": a Direct3D 11 aware decoder
    // allocates its output samples from the device once MFT_MESSAGE_SET_D3D_MANAGER gave it one,
    // and only then reports MFT_OUTPUT_STREAM_PROVIDES_SAMPLES (wine's H.264 decoder likewise).
    bool provides_samples() const {
        if (!script_.provides_samples) return false;
        return !script_.d3d11_aware || *script_.d3d11_aware == 0 || manager_ != nullptr;
    }
    static UINT64 packed(FakePictureSize size) { return (UINT64{size.width} << 32) | size.height; }
    // The size of the type it offers: before it knows the stream, the input type's frame size
    // (wine's conformance test: the output types offered after SetInputType carry its size);
    // after, the stream's frame.
    FakePictureSize offered_size() const {
        if (!known_ && input_type_ != nullptr) {
            if (auto size = input_type_->find<UINT64>(MF_MT_FRAME_SIZE)) {
                return {static_cast<UINT32>(*size >> 32), static_cast<UINT32>(*size)};
            }
        }
        return frame_of(picture_);
    }
    // Whether a provided sample may be made: fewer than the pool's surfaces are still held by
    // the client (only the pool holds a free one).
    bool surface_free() {
        if (script_.surface_pool <= 0) return true;
        std::erase_if(pool_, [](IMFSample* sample) {
            sample->AddRef();
            if (sample->Release() > 1) return false;
            sample->Release();
            return true;
        });
        return static_cast<int>(pool_.size()) < script_.surface_pool;
    }

    HRESULT set_manager(ULONG_PTR param) {
        if (!script_.d3d11_aware || *script_.d3d11_aware == 0) return E_NOTIMPL;
        auto* manager = reinterpret_cast<IMFDXGIDeviceManager*>(param);
        if (manager == nullptr || static_cast<FakeMfDeviceManager*>(manager)->device() == nullptr) return E_INVALIDARG;
        replace(manager_, manager);
        return S_OK;
    }

    // Rows of the frame it writes and the step between them.
    std::int64_t default_stride() const { return script_.default_stride.value_or(frame_of(picture_).width); }
    std::int64_t row_step() const { return script_.pitch != 0 ? script_.pitch : default_stride(); }
    std::size_t rows() const { return frame_of(picture_).height * 3 / 2; }
    std::size_t contiguous_size() const {
        const auto step = static_cast<std::size_t>(std::abs(row_step()));
        return step * rows();
    }

    // Once it knows the stream: the frame size, the shown part as MF_MT_MINIMUM_DISPLAY_APERTURE
    // when it is smaller, and MF_MT_DEFAULT_STRIDE (wine's conformance test of the H.264 decoder:
    // an 82x84 stream is offered as 96x96 with an 82x84 aperture and a stride of 96).
    IMFMediaType* output_type_offer(REFGUID subtype) {
        auto* made = new FakeMfMediaType(state_);
        made->put(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        made->put(MF_MT_SUBTYPE, subtype);
        const FakePictureSize size = offered_size();
        made->put(MF_MT_FRAME_SIZE, packed(size));
        if (!known_) return made;
        made->put(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(default_stride()));
        if (script_.states_shown_part && (size.width != picture_.width || size.height != picture_.height)) {
            // MFVideoArea: OffsetX and OffsetY (16-bit fraction, 16-bit value), then the width
            // and height as 32-bit values, little-endian.
            std::vector<std::uint8_t> area(16, 0);
            for (int i = 0; i < 4; ++i) {
                area[8 + i] = static_cast<std::uint8_t>(picture_.width >> (8 * i));
                area[12 + i] = static_cast<std::uint8_t>(picture_.height >> (8 * i));
            }
            made->put(MF_MT_MINIMUM_DISPLAY_APERTURE, area);
        }
        return made;
    }

    bool picture_ready() const {
        if (pending_.empty()) return false;
        return draining_ || static_cast<int>(pending_.size()) > script_.delay;
    }
    // Whether a stream change comes before the next picture; moves to the new size when it does.
    bool change_due() {
        if (script_.endless_changes) return true;
        if (script_.change_before_first_output && !announced_first_) {
            announced_first_ = true;
            return true;
        }
        if (next_change_ < script_.changes.size() && script_.changes[next_change_].first == frames_out_) {
            picture_ = script_.changes[next_change_++].second;
            return true;
        }
        // The picture's own SPS declared another size: GStreamer's parser and decoder
        // renegotiate on a new SPS, wine's wg_transform flags the first sample of the new caps
        // and its video decoder answers MF_E_TRANSFORM_STREAM_CHANGE before handing it out
        // (dlls/winegstreamer/wg_transform.c, video_decoder.c).
        if (const auto& size = pending_.front().size; size && packed(*size) != packed(picture_)) {
            picture_ = *size;
            return true;
        }
        // An output type of another size than the stream's frames does not fit them: the change
        // is signalled, once for each new frame size.
        const FakePictureSize frame = frame_of(picture_);
        const auto size = output_type_->find<UINT64>(MF_MT_FRAME_SIZE);
        const bool fits = size && *size == packed(frame);
        return !fits && packed(signalled_) != packed(frame);
    }

    void record_input(FakeMfSample& sample) {
        FakeInput input;
        if (FakeMfBuffer* buffer = sample.first_buffer()) {
            const auto contents = buffer->contents();
            input.payload.assign(contents.begin(), contents.end());
        }
        input.has_time = sample.time().has_value();
        input.has_duration = sample.duration().has_value();
        input.time = sample.time().value_or(0);
        input.duration = sample.duration().value_or(0);
        bool decodable = !script_.needs_parameter_sets;
        for (const auto& unit : annex_b_units(input.payload)) {
            if (!script_.needs_parameter_sets) {
                if (auto size = listed_size(unit)) stream_size_ = size;
            } else if (auto named = learn_or_resolve(unit)) {
                decodable = true;
                if (auto size = listed_size(*named)) stream_size_ = size;
            }
        }
        if (decodable) pending_.push_back({input.time, input.duration, stream_size_});
        std::lock_guard lock(state_->mutex);
        state_->inputs.push_back(std::move(input));
    }

    std::optional<FakePictureSize> listed_size(const std::vector<std::uint8_t>& sps) const {
        for (const auto& [listed, size] : script_.sps_sizes) {
            if (sps == listed) return size;
        }
        return std::nullopt;
    }

    // Keeps an SPS or PPS by its id; for a slice (ITU-T H.264 7.3.3: first_mb_in_slice,
    // slice_type, pic_parameter_set_id) gives the SPS its PPS names, when it has both. A decoder
    // refuses a slice whose PPS or SPS it was not given, and a PPS whose SPS it was not given
    // (libavcodec, which wine's H.264 decoder runs through GStreamer's gst-libav: h264_slice.c,
    // "non-existing PPS %u referenced", "non-existing SPS %u referenced"; h264_ps.c takes no PPS
    // whose sps_id names no SPS it has); GStreamer's h264parse drops every slice before it saw an
    // SPS and a PPS ("no SPS/PPS yet"); a hardware decoder is given both sets' fields with every
    // picture (DXVA_PicParams_H264).
    std::optional<std::vector<std::uint8_t>> learn_or_resolve(const std::vector<std::uint8_t>& unit) {
        if (unit.empty()) return std::nullopt;
        const int type = unit[0] & 0x1F;
        if (type == 7) {
            // After the NAL header, profile_idc, the constraint flags and level_idc.
            if (auto id = UnitFields(unit, 4).ue()) sps_by_id_[*id] = unit;
            return std::nullopt;
        }
        if (type == 8) {
            UnitFields fields(unit, 1);
            const auto pps_id = fields.ue();
            const auto sps_id = fields.ue();
            if (pps_id && sps_id && sps_by_id_.contains(*sps_id)) pps_sps_[*pps_id] = *sps_id;
            return std::nullopt;
        }
        if (type != 1 && type != 5) return std::nullopt;
        UnitFields fields(unit, 1);
        fields.ue();  // first_mb_in_slice
        fields.ue();  // slice_type
        const auto pps_id = fields.ue();
        if (!pps_id) return std::nullopt;
        const auto pps = pps_sps_.find(*pps_id);
        if (pps == pps_sps_.end()) return std::nullopt;
        const auto sps = sps_by_id_.find(pps->second);
        if (sps == sps_by_id_.end()) return std::nullopt;
        return sps->second;
    }

    HRESULT write_into(FakeMfSample& sample) {
        FakeMfBuffer* buffer = sample.first_buffer();
        if (buffer == nullptr) return E_INVALIDARG;
        if (buffer->memory().size() < contiguous_size()) return MF_E_BUFFERTOOSMALL;
        if (row_step() < 0) return E_INVALIDARG;  // its own samples only
        write_picture(frames_out_, picture_, buffer->memory().data(), std::abs(row_step()));
        return buffer->SetCurrentLength(static_cast<DWORD>(contiguous_size()));
    }

    IMFSample* provide_sample() {
        auto* sample = new FakeMfSample(state_);
        const std::int64_t step = row_step();
        const std::size_t magnitude = static_cast<std::size_t>(std::abs(step));
        std::vector<std::uint8_t> memory(magnitude * rows());
        FakeMfBufferShape shape;
        shape.kind = kind_of(script_.buffer);
        shape.pitch = static_cast<std::int32_t>(step);
        shape.top_row = step < 0 ? magnitude * (rows() - 1) : 0;
        shape.contiguous_length = frame_of(picture_).width * static_cast<DWORD>(rows());
        shape.subresource = static_cast<UINT>(frames_out_ % 4);
        write_picture(frames_out_, picture_, memory.data() + shape.top_row,
                      script_.buffer == FakeOutputBuffer::Contiguous ? static_cast<std::int64_t>(magnitude) : step);
        platform::ComPtr<ID3D11Texture2D> texture;
        if (script_.buffer == FakeOutputBuffer::Dxgi) texture = output_texture(state_->device, picture_);
        auto* buffer = new FakeMfBuffer(state_, std::move(memory), shape, texture.get());
        buffer->SetCurrentLength(static_cast<DWORD>(magnitude * rows()));
        sample->AddBuffer(buffer);
        buffer->Release();
        if (script_.surface_pool > 0) {
            sample->AddRef();
            pool_.push_back(sample);
        }
        return sample;
    }

    void ask_for_input() {
        ++need_input_credit_;
        QueueEvent(METransformNeedInput, GUID{}, S_OK, nullptr);
    }
    // A drain ends with METransformDrainComplete alone ("Asynchronous MFTs", Draining): the last
    // outputs' METransformHaveOutput, then that event, queued after the drain command returned.
    void announce_output() {
        if (drain_hold_ > 0) {
            announcement_held_ = true;
            return;
        }
        if (!picture_ready()) {
            if (draining_) QueueEvent(METransformDrainComplete, GUID{}, S_OK, nullptr);
            return;
        }
        ++have_output_credit_;
        QueueEvent(METransformHaveOutput, GUID{}, S_OK, nullptr);
    }

    StatePtr state_;
    FakeDecoderTransform script_;
    FakePictureSize picture_;
    std::optional<FakePictureSize> stream_size_;  // declared by the last listed SPS given
    // The parameter sets its decoder was given, by id: each SPS, and the SPS each PPS names.
    std::map<std::uint32_t, std::vector<std::uint8_t>> sps_by_id_;
    std::map<std::uint32_t, std::uint32_t> pps_sps_;
    FakeMfAttributes* attributes_ = nullptr;
    FakeMfMediaType* input_type_ = nullptr;
    FakeMfMediaType* output_type_ = nullptr;
    IMFDXGIDeviceManager* manager_ = nullptr;
    std::deque<PendingInput> pending_;
    std::deque<IMFMediaEvent*> events_;
    int frames_out_ = 0;
    std::size_t next_change_ = 0;
    bool announced_first_ = false;
    bool known_ = false;           // the stream's frame was signalled: the offers describe it
    FakePictureSize signalled_{};  // the frame size the last stream change announced
    std::vector<IMFSample*> pool_;  // provided samples, one reference each, while the pool is bounded
    bool draining_ = false;
    int drain_hold_ = 0;  // empty GetEvent calls before a drain's announcements are queued
    bool announcement_held_ = false;
    int need_input_credit_ = 0;
    int have_output_credit_ = 0;
};

void install(RegistryHooks& hooks, const StatePtr& state) {
    install_mf_objects(hooks, state);
    hooks.set<&Registry::mft_enum_ex>([state](GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input,
                                             const MFT_REGISTER_TYPE_INFO* output, IMFActivate*** activates,
                                             UINT32* count) -> HRESULT {
        if (auto hr = state->enter("MFTEnumEx")) return *hr;
        if (activates == nullptr || count == nullptr) return E_POINTER;
        hand_out_activates({}, activates, count);
        std::vector<FakeDecoderTransform> listed;
        {
            std::lock_guard lock(state->mutex);
            state->enum_flags.push_back(flags);
            if (!(category == MFT_CATEGORY_VIDEO_DECODER)) return S_OK;
            for (const auto& t : state->transforms) {
                const bool hardware_wanted = (flags & MFT_ENUM_FLAG_HARDWARE) != 0;
                if (t.hardware != hardware_wanted) continue;
                if (input != nullptr && !(input->guidSubtype == t.input_subtype)) continue;
                if (output != nullptr &&
                    std::find(t.offered_subtypes.begin(), t.offered_subtypes.end(), output->guidSubtype) ==
                        t.offered_subtypes.end()) {
                    continue;
                }
                listed.push_back(t);
            }
        }
        std::vector<IMFActivate*> made;
        for (const auto& t : listed) {
            made.push_back(
                new FakeMfTransformActivate(state, t.activation_fails, [state, t] { return new FakeTransform(state, t); }));
        }
        hand_out_activates(made, activates, count);
        return S_OK;
    });
}

}  // namespace

FakeTransformSystem::FakeTransformSystem(std::vector<FakeDecoderTransform> transforms)
    : state_(std::make_shared<State>()) {
    state_->transforms = std::move(transforms);
    state_->device = gpu_.create_d3d11_device(0).detach();
    install(hooks_, state_);
}

FakeTransformSystem::~FakeTransformSystem() {
    hooks_.clear();
    state_->device->Release();
}

void FakeTransformSystem::fail(const std::string& call, HRESULT hr) { state_->CallLog::fail(call, hr); }

void FakeTransformSystem::restore(const std::string& call) { state_->clear_failure(call); }

std::vector<std::string> FakeTransformSystem::calls() const { return state_->CallLog::calls(); }

std::vector<UINT32> FakeTransformSystem::enum_flags() const {
    std::lock_guard lock(state_->mutex);
    return state_->enum_flags;
}

std::vector<FakeInput> FakeTransformSystem::inputs() const {
    std::lock_guard lock(state_->mutex);
    return state_->inputs;
}

std::vector<FakeTypeRecord> FakeTransformSystem::input_types() const {
    std::lock_guard lock(state_->mutex);
    return state_->input_types;
}

std::vector<FakeTypeRecord> FakeTransformSystem::output_types() const {
    std::lock_guard lock(state_->mutex);
    return state_->output_types;
}

std::vector<MFT_MESSAGE_TYPE> FakeTransformSystem::messages() const {
    std::lock_guard lock(state_->mutex);
    return state_->messages;
}

int FakeTransformSystem::locks_held() const { return state_->locks_held(); }

std::vector<std::uint8_t> FakeTransformSystem::expected_picture(int frame, UINT32 width, UINT32 height, UINT32 x0,
                                                                 UINT32 y0) {
    std::vector<std::uint8_t> out;
    for (UINT32 y = 0; y < height; ++y) {
        for (UINT32 x = 0; x < width; ++x) out.push_back(pixel(frame, 0, x0 + x, y0 + y));
    }
    for (UINT32 y = 0; y < chroma_rows(height); ++y) {
        for (UINT32 x = 0; x < chroma_row_bytes(width); ++x) out.push_back(pixel(frame, 1, x0 + x, y0 / 2 + y));
    }
    return out;
}

ID3D11Device* FakeTransformSystem::device() const { return state_->device; }

bool FakeTransformSystem::multithread_protected() const { return FakeGpu::multithread_protected(state_->device); }

int FakeTransformSystem::textures_alive() const { return gpu_.live_textures(); }

}  // namespace tavrinel::fakes