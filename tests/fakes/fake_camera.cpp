#include "fakes/fake_camera.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <variant>

#include "fakes/fake_com_object.hpp"
#include "platform/thread_name.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;
using platform::win32::with_registry;

namespace {
constexpr HRESULT kInvalidMediaType = hresult_of(0xC00D36B4u);      // MF_E_INVALIDMEDIATYPE
constexpr HRESULT kInvalidStreamNumber = hresult_of(0xC00D36B3u);  // MF_E_INVALIDSTREAMNUMBER
}  // namespace

struct FakeCameraSystem::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, HRESULT> failures;
    std::vector<std::string> calls;
    std::vector<GUID> requested;
    std::vector<FakeSourceCamera> cameras;
    bool blocked = false;
    std::string thread_name;
    int locks = 0;

    std::optional<HRESULT> enter(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
        const auto it = failures.find(call);
        if (it == failures.end()) return std::nullopt;
        return it->second;
    }
};

namespace {

using State = FakeCameraSystem::State;

// An attribute store: GUIDs, 32- and 64-bit numbers and strings by key. A key read as another
// type than it holds answers MF_E_INVALIDTYPE, a missing one MF_E_ATTRIBUTENOTFOUND.
template <class Interface>
class FakeStore : public FakeComObject<Interface> {
public:
    FakeStore(std::shared_ptr<State> state, std::string name) : state_(std::move(state)), name_(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) override {
        if (auto hr = state_->enter(name_ + "::GetAllocatedString")) return *hr;
        if (value == nullptr || length == nullptr) return E_POINTER;
        *value = nullptr;
        *length = 0;
        const Value* found = find(key);
        if (found == nullptr) return MF_E_ATTRIBUTENOTFOUND;
        const auto* text = std::get_if<std::u16string>(found);
        if (text == nullptr) return MF_E_INVALIDTYPE;
        *value = static_cast<LPWSTR>(CoTaskMemAlloc((text->size() + 1) * sizeof(WCHAR)));
        text->copy(*value, text->size());
        (*value)[text->size()] = u'\0';
        *length = static_cast<UINT32>(text->size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) override {
        if (auto hr = state_->enter(name_ + "::SetGUID")) return *hr;
        set(key, value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) override {
        if (auto hr = state_->enter(name_ + "::GetGUID")) return *hr;
        return get(key, value);
    }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, UINT64* value) override {
        if (auto hr = state_->enter(name_ + "::GetUINT64")) return *hr;
        return get(key, value);
    }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) override {
        if (auto hr = state_->enter(name_ + "::SetUINT32")) return *hr;
        set(key, value);
        return S_OK;
    }

    using Value = std::variant<GUID, UINT32, UINT64, std::u16string>;
    void set(REFGUID key, Value value) {
        for (auto& entry : values_) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        values_.emplace_back(key, std::move(value));
    }
    const Value* find(REFGUID key) const {
        for (const auto& entry : values_) {
            if (entry.first == key) return &entry.second;
        }
        return nullptr;
    }
    template <class T>
    HRESULT get(REFGUID key, T* out) const {
        if (out == nullptr) return E_POINTER;
        const Value* found = find(key);
        if (found == nullptr) return MF_E_ATTRIBUTENOTFOUND;
        const T* typed = std::get_if<T>(found);
        if (typed == nullptr) return MF_E_INVALIDTYPE;
        *out = *typed;
        return S_OK;
    }

protected:
    std::shared_ptr<State> state_;

private:
    std::string name_;
    std::vector<std::pair<GUID, Value>> values_;
};

class FakeMediaType final : public FakeStore<IMFMediaType> {
public:
    using FakeStore::FakeStore;

private:
    bool answers(REFIID) const override { return false; }
};

class FakeAttributeStore final : public FakeStore<IMFAttributes> {
public:
    using FakeStore::FakeStore;

private:
    bool answers(REFIID) const override { return false; }
};

// A media buffer; 2-D kinds also answer for IMF2DBuffer (and IMF2DBuffer2 when bounded). Lock
// and the 2-D locks exclude each other, and every lock needs its own unlock.
class FakeBuffer final : public FakeComObject<IMFMediaBuffer>, public IMF2DBuffer2 {
public:
    FakeBuffer(std::shared_ptr<State> state, FakePictureBuffer picture)
        : state_(std::move(state)), picture_(std::move(picture)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool two_d = picture_.kind != FakePictureBuffer::Kind::Plain;
        const bool bounded = picture_.kind == FakePictureBuffer::Kind::TwoDBounded;
        if ((riid == IID_IMF2DBuffer && two_d) || (riid == IID_IMF2DBuffer2 && bounded)) {
            *object = static_cast<IMF2DBuffer2*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject::Release(); }

    HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* max_length, DWORD* current_length) override {
        if (auto hr = state_->enter("IMFMediaBuffer::Lock")) return *hr;
        if (data == nullptr) return E_POINTER;
        // A 2-D buffer would hand out a contiguous copy here; the library never asks for it.
        if (picture_.kind != FakePictureBuffer::Kind::Plain) return E_NOTIMPL;
        if (two_d_locked_) return MF_E_INVALIDREQUEST;
        ++locked_;
        hold();
        *data = picture_.memory.data();
        if (max_length != nullptr) *max_length = static_cast<DWORD>(picture_.memory.size());
        if (current_length != nullptr) *current_length = static_cast<DWORD>(picture_.memory.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override {
        if (auto hr = state_->enter("IMFMediaBuffer::Unlock")) return *hr;
        if (locked_ == 0) return MF_E_INVALIDREQUEST;
        --locked_;
        drop();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Lock2D(BYTE** scanline0, LONG* pitch) override {
        if (auto hr = state_->enter("IMF2DBuffer::Lock2D")) return *hr;
        if (scanline0 == nullptr || pitch == nullptr) return E_POINTER;
        return lock_2d(scanline0, pitch);
    }
    HRESULT STDMETHODCALLTYPE Lock2DSize(MF2DBuffer_LockFlags flags, BYTE** scanline0, LONG* pitch, BYTE** start,
                                         DWORD* length) override {
        if (auto hr = state_->enter("IMF2DBuffer2::Lock2DSize")) return *hr;
        if (scanline0 == nullptr || pitch == nullptr || start == nullptr || length == nullptr) return E_POINTER;
        if (flags < MF2DBuffer_LockFlags_Read || flags > MF2DBuffer_LockFlags_ReadWrite) return E_INVALIDARG;
        const HRESULT hr = lock_2d(scanline0, pitch);
        if (FAILED(hr)) return hr;
        *start = picture_.memory.data();
        *length = static_cast<DWORD>(picture_.memory.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock2D() override {
        if (auto hr = state_->enter("IMF2DBuffer::Unlock2D")) return *hr;
        if (two_d_locked_ == 0) return MF_E_INVALIDREQUEST;
        --two_d_locked_;
        drop();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetContiguousLength(DWORD* length) override {
        if (auto hr = state_->enter("IMF2DBuffer::GetContiguousLength")) return *hr;
        if (length == nullptr) return E_POINTER;
        *length = picture_.contiguous_length;
        return S_OK;
    }

private:
    bool answers(REFIID) const override { return false; }
    HRESULT lock_2d(BYTE** scanline0, LONG* pitch) {
        if (locked_ != 0) return MF_E_INVALIDREQUEST;
        ++two_d_locked_;
        hold();
        *scanline0 = picture_.memory.data() + picture_.top_row;
        *pitch = picture_.pitch;
        return S_OK;
    }
    void hold() {
        std::lock_guard lock(state_->mutex);
        ++state_->locks;
    }
    void drop() {
        std::lock_guard lock(state_->mutex);
        --state_->locks;
    }

    std::shared_ptr<State> state_;
    FakePictureBuffer picture_;
    int locked_ = 0;
    int two_d_locked_ = 0;
};

class FakeSample final : public FakeStore<IMFSample> {
public:
    FakeSample(std::shared_ptr<State> state, std::optional<FakePictureBuffer> buffer)
        : FakeStore(state, "IMFSample") {
        if (buffer) buffer_ = new FakeBuffer(state, std::move(*buffer));
    }
    ~FakeSample() override {
        if (buffer_) buffer_->Release();
    }

    HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
        if (auto hr = state_->enter("IMFSample::GetBufferByIndex")) return *hr;
        if (buffer == nullptr) return E_POINTER;
        *buffer = nullptr;
        if (index != 0 || buffer_ == nullptr) return E_INVALIDARG;
        buffer_->AddRef();
        *buffer = buffer_;
        return S_OK;
    }

private:
    bool answers(REFIID) const override { return false; }
    IMFMediaBuffer* buffer_ = nullptr;
};

// After Shutdown every method but Shutdown itself answers MF_E_SHUTDOWN, and a read waiting for
// the next sample wakes up with it.
class FakeMediaSource final : public FakeComObject<IMFMediaSource> {
public:
    FakeMediaSource(std::shared_ptr<State> state, std::size_t camera) : state_(std::move(state)), camera_(camera) {}

    HRESULT STDMETHODCALLTYPE Shutdown() override {
        if (auto hr = state_->enter("IMFMediaSource::Shutdown")) return *hr;
        std::lock_guard lock(state_->mutex);
        if (shut_down_) return MF_E_SHUTDOWN;
        shut_down_ = true;
        state_->changed.notify_all();
        return S_OK;
    }
    // Under the state's mutex.
    bool shut_down() const { return shut_down_; }
    std::size_t camera() const { return camera_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFMediaSource; }
    std::shared_ptr<State> state_;
    std::size_t camera_;
    bool shut_down_ = false;
};

class FakeReader final : public FakeComObject<IMFSourceReader> {
public:
    FakeReader(std::shared_ptr<State> state, FakeMediaSource* source)
        : state_(std::move(state)), camera_(source->camera()), source_(source) {
        source_->AddRef();
    }
    ~FakeReader() override { source_->Release(); }

    HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (auto hr = state_->enter("IMFSourceReader::GetNativeMediaType")) return *hr;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (stream != MF_SOURCE_READER_FIRST_VIDEO_STREAM && stream != 0) return kInvalidStreamNumber;
        if (index >= camera().native_subtypes.size()) return MF_E_NO_MORE_TYPES;
        *type = make_type(camera().native_subtypes[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD stream, IMFMediaType** type) override {
        if (auto hr = state_->enter("IMFSourceReader::GetCurrentMediaType")) return *hr;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (stream != MF_SOURCE_READER_FIRST_VIDEO_STREAM && stream != 0) return kInvalidStreamNumber;
        if (!current_) {
            if (camera().native_subtypes.empty()) return MF_E_INVALIDREQUEST;
            current_ = camera().native_subtypes.front();
        }
        *type = make_type(*current_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) override {
        if (auto hr = state_->enter("IMFSourceReader::SetCurrentMediaType")) return *hr;
        if (type == nullptr || reserved != nullptr) return E_INVALIDARG;
        if (stream != MF_SOURCE_READER_FIRST_VIDEO_STREAM && stream != 0) return kInvalidStreamNumber;
        GUID major{};
        GUID subtype{};
        if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
            !(major == MFMediaType_Video)) {
            return kInvalidMediaType;
        }
        {
            std::lock_guard lock(state_->mutex);
            state_->requested.push_back(subtype);
        }
        for (const GUID& accepted : camera().accepted_subtypes) {
            if (accepted == subtype) {
                current_ = subtype;
                return S_OK;
            }
        }
        return kInvalidMediaType;
    }
    // Synchronous: the stream flags and the sample are required, and the call blocks until the
    // next sample.
    HRESULT STDMETHODCALLTYPE ReadSample(DWORD stream, DWORD control, DWORD* actual, DWORD* flags,
                                         LONGLONG* timestamp, IMFSample** sample) override {
        if (auto hr = state_->enter("IMFSourceReader::ReadSample")) return *hr;
        if (flags == nullptr || sample == nullptr) return E_POINTER;
        *flags = 0;
        *sample = nullptr;
        if (stream != MF_SOURCE_READER_FIRST_VIDEO_STREAM && stream != 0) return kInvalidStreamNumber;
        if (control != 0) return E_INVALIDARG;
        if (actual != nullptr) *actual = 0;
        if (timestamp != nullptr) *timestamp = 0;
        std::unique_lock lock(state_->mutex);
        state_->thread_name = platform::current_thread_name();
        if (source_->shut_down()) return MF_E_SHUTDOWN;
        const FakeSourceCamera& script = state_->cameras[camera_];
        if (next_read_ < script.reads.size()) {
            const FakeRead& read = script.reads[next_read_++];
            *flags = read.flags;
            if (FAILED(read.result)) return read.result;
            if (read.has_sample) {
                lock.unlock();
                *sample = new FakeSample(state_, read.buffer);
            }
            return S_OK;
        }
        if (!script.block_when_done) {
            *flags = MF_SOURCE_READERF_ENDOFSTREAM;
            return S_OK;
        }
        state_->blocked = true;
        state_->changed.notify_all();
        state_->changed.wait(lock, [&] { return source_->shut_down(); });
        state_->blocked = false;
        return MF_E_SHUTDOWN;
    }

private:
    bool answers(REFIID) const override { return false; }
    const FakeSourceCamera& camera() const { return state_->cameras[camera_]; }
    IMFMediaType* make_type(const GUID& subtype) const {
        auto* type = new FakeMediaType(state_, "IMFMediaType");
        type->set(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->set(MF_MT_SUBTYPE, subtype);
        type->set(MF_MT_FRAME_SIZE, (UINT64{camera().width} << 32) | camera().height);
        return type;
    }

    std::shared_ptr<State> state_;
    std::size_t camera_;
    FakeMediaSource* source_;
    std::optional<GUID> current_;
    std::size_t next_read_ = 0;
};

// A camera's activation object: activates one media source and keeps it until ShutdownObject.
class FakeActivate final : public FakeStore<IMFActivate> {
public:
    FakeActivate(std::shared_ptr<State> state, std::size_t camera)
        : FakeStore(state, "IMFActivate"), camera_(camera) {}
    ~FakeActivate() override {
        if (source_ != nullptr) source_->Release();
    }

    HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** object) override {
        if (auto hr = state_->enter("IMFActivate::ActivateObject")) return *hr;
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (source_ == nullptr) source_ = new FakeMediaSource(state_, camera_);
        return source_->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE ShutdownObject() override {
        if (auto hr = state_->enter("IMFActivate::ShutdownObject")) return *hr;
        if (source_ != nullptr) {
            source_->Shutdown();
            source_->Release();
            source_ = nullptr;
        }
        return S_OK;
    }
private:
    bool answers(REFIID) const override { return false; }
    std::size_t camera_;
    FakeMediaSource* source_ = nullptr;
};

HRESULT enum_device_sources(const std::shared_ptr<State>& state, IMFAttributes* attributes,
                            IMFActivate*** sources, UINT32* count) {
    if (auto hr = state->enter("MFEnumDeviceSources")) return *hr;
    if (attributes == nullptr) return E_POINTER;
    GUID type{};
    if (FAILED(attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &type)) ||
        !(type == MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID)) {
        return E_INVALIDARG;
    }
    if (state->cameras.empty()) return S_OK;
    auto* array = static_cast<IMFActivate**>(CoTaskMemAlloc(state->cameras.size() * sizeof(IMFActivate*)));
    for (std::size_t i = 0; i < state->cameras.size(); ++i) {
        auto* source = new FakeActivate(state, i);
        const FakeSourceCamera& camera = state->cameras[i];
        if (camera.symbolic_link) source->set(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, *camera.symbolic_link);
        if (camera.friendly_name) source->set(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, *camera.friendly_name);
        array[i] = source;
    }
    *sources = array;
    *count = static_cast<UINT32>(state->cameras.size());
    return S_OK;
}

}  // namespace

FakeCameraSystem::FakeCameraSystem(std::vector<FakeSourceCamera> cameras) : state_(std::make_shared<State>()) {
    state_->cameras = std::move(cameras);
    platform::win32::reset_registry();
    std::shared_ptr<State> state = state_;
    with_registry([&](Registry& r) {
        r.co_initialize_ex = [state](DWORD) -> HRESULT {
            if (auto hr = state->enter("CoInitializeEx")) return *hr;
            return S_OK;
        };
        r.mf_startup = [state](ULONG version, DWORD) -> HRESULT {
            if (auto hr = state->enter("MFStartup")) return *hr;
            return version < 0x20070 ? E_INVALIDARG : S_OK;
        };
        r.mf_create_attributes = [state](IMFAttributes** attributes, UINT32) -> HRESULT {
            if (auto hr = state->enter("MFCreateAttributes")) return *hr;
            *attributes = new FakeAttributeStore(state, "IMFAttributes");
            return S_OK;
        };
        r.mf_enum_device_sources = [state](IMFAttributes* attributes, IMFActivate*** sources, UINT32* count) {
            return enum_device_sources(state, attributes, sources, count);
        };
        r.mf_create_media_type = [state](IMFMediaType** type) -> HRESULT {
            if (auto hr = state->enter("MFCreateMediaType")) return *hr;
            *type = new FakeMediaType(state, "IMFMediaType");
            return S_OK;
        };
        r.mf_create_source_reader_from_media_source = [state](IMFMediaSource* source, IMFAttributes*,
                                                              IMFSourceReader** reader) -> HRESULT {
            if (auto hr = state->enter("MFCreateSourceReaderFromMediaSource")) return *hr;
            if (source == nullptr) return E_INVALIDARG;
            // Only the sources our activation objects made reach here.
            *reader = new FakeReader(state, static_cast<FakeMediaSource*>(source));
            return S_OK;
        };
    });
}

FakeCameraSystem::~FakeCameraSystem() { platform::win32::reset_registry(); }

void FakeCameraSystem::fail(const std::string& call, HRESULT hr) {
    std::lock_guard lock(state_->mutex);
    state_->failures[call] = hr;
}

std::vector<std::string> FakeCameraSystem::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

std::vector<GUID> FakeCameraSystem::requested_subtypes() const {
    std::lock_guard lock(state_->mutex);
    return state_->requested;
}

void FakeCameraSystem::wait_until_blocked() const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->blocked; });
}

std::string FakeCameraSystem::reader_thread_name() const {
    std::lock_guard lock(state_->mutex);
    return state_->thread_name;
}

int FakeCameraSystem::locks_held() const {
    std::lock_guard lock(state_->mutex);
    return state_->locks;
}

}  // namespace tavrinel::fakes
