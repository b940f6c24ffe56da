#include "fakes/fake_camera.hpp"

#include <condition_variable>
#include <mutex>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_mf_buffers.hpp"
#include "platform/thread_name.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;

struct FakeCameraSystem::State {
    MfLogPtr log;
    std::optional<HRESULT> enter(const std::string& call) { return log->enter(call); }

    mutable std::mutex mutex;  // over what follows
    mutable std::condition_variable changed;
    std::vector<GUID> requested;
    std::vector<FakeSourceCamera> cameras;
    bool blocked = false;
    std::string thread_name;
};

namespace {

using State = FakeCameraSystem::State;

FakeMfBufferShape::Kind kind_of(FakePictureBuffer::Kind kind) {
    switch (kind) {
        case FakePictureBuffer::Kind::Plain: return FakeMfBufferShape::Kind::Memory;
        case FakePictureBuffer::Kind::TwoD: return FakeMfBufferShape::Kind::TwoD;
        case FakePictureBuffer::Kind::TwoDBounded: return FakeMfBufferShape::Kind::TwoDBounded;
    }
    return FakeMfBufferShape::Kind::Memory;
}

// A sample holding the scripted picture's buffer, if any, whose whole memory is valid.
IMFSample* make_sample(const std::shared_ptr<State>& state, const std::optional<FakePictureBuffer>& picture) {
    auto* sample = new FakeMfSample(state->log);
    if (!picture) return sample;
    FakeMfBufferShape shape;
    shape.kind = kind_of(picture->kind);
    shape.top_row = picture->top_row;
    shape.pitch = picture->pitch;
    shape.contiguous_length = picture->contiguous_length;
    auto* buffer = new FakeMfBuffer(state->log, picture->memory, shape);
    buffer->SetCurrentLength(static_cast<DWORD>(picture->memory.size()));
    sample->AddBuffer(buffer);
    buffer->Release();
    return sample;
}

// After Shutdown every method but Shutdown itself answers MF_E_SHUTDOWN, and a read waiting for
// the next sample wakes up with it (IMFMediaSource::Shutdown: "methods on the media source return
// MF_E_SHUTDOWN" once it was called).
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

    // The native types by index, MF_E_NO_MORE_TYPES past the last; a stream the source lacks is
    // MF_E_INVALIDSTREAMNUMBER (IMFSourceReader::GetNativeMediaType).
    HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (auto hr = state_->enter("IMFSourceReader::GetNativeMediaType")) return *hr;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (stream != MF_SOURCE_READER_FIRST_VIDEO_STREAM && stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (index >= camera().native_subtypes.size()) return MF_E_NO_MORE_TYPES;
        *type = make_type(camera().native_subtypes[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD stream, IMFMediaType** type) override {
        if (auto hr = state_->enter("IMFSourceReader::GetCurrentMediaType")) return *hr;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (stream != MF_SOURCE_READER_FIRST_VIDEO_STREAM && stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (!current_) {
            if (camera().native_subtypes.empty()) return MF_E_INVALIDREQUEST;
            current_ = camera().native_subtypes.front();
        }
        *type = make_type(*current_);
        return S_OK;
    }
    // The reserved argument must be null; a type the camera does not give (the reader would need a
    // decoder or converter it has not got) is MF_E_INVALIDMEDIATYPE
    // (IMFSourceReader::SetCurrentMediaType).
    HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) override {
        if (auto hr = state_->enter("IMFSourceReader::SetCurrentMediaType")) return *hr;
        if (type == nullptr || reserved != nullptr) return E_INVALIDARG;
        if (stream != MF_SOURCE_READER_FIRST_VIDEO_STREAM && stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        GUID major{};
        GUID subtype{};
        if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
            !(major == MFMediaType_Video)) {
            return MF_E_INVALIDMEDIATYPE;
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
        return MF_E_INVALIDMEDIATYPE;
    }
    // Synchronous: the stream flags and the sample are required (E_POINTER), and the call blocks
    // until the next sample; at the end of the stream it answers S_OK with no sample and
    // MF_SOURCE_READERF_ENDOFSTREAM (IMFSourceReader::ReadSample). A camera another application
    // holds fails the first read with MF_SOURCE_READERF_ERROR and
    // MF_E_HW_MFT_FAILED_START_STREAMING (the Media Foundation error list: the device could not
    // start streaming for lack of hardware resources).
    HRESULT STDMETHODCALLTYPE ReadSample(DWORD stream, DWORD control, DWORD* actual, DWORD* flags,
                                         LONGLONG* timestamp, IMFSample** sample) override {
        if (auto hr = state_->enter("IMFSourceReader::ReadSample")) return *hr;
        if (flags == nullptr || sample == nullptr) return E_POINTER;
        *flags = 0;
        *sample = nullptr;
        if (stream != MF_SOURCE_READER_FIRST_VIDEO_STREAM && stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (control != 0) return E_INVALIDARG;
        if (actual != nullptr) *actual = 0;
        if (timestamp != nullptr) *timestamp = 0;
        std::unique_lock lock(state_->mutex);
        state_->thread_name = platform::current_thread_name();
        if (source_->shut_down()) return MF_E_SHUTDOWN;
        const FakeSourceCamera& script = state_->cameras[camera_];
        if (script.in_use) {
            *flags = MF_SOURCE_READERF_ERROR;
            return MF_E_HW_MFT_FAILED_START_STREAMING;
        }
        if (next_read_ < script.reads.size()) {
            const FakeRead& read = script.reads[next_read_++];
            *flags = read.flags;
            if (FAILED(read.result)) return read.result;
            if (read.has_sample) {
                lock.unlock();
                *sample = make_sample(state_, read.buffer);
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
        auto* type = new FakeMfMediaType(state_->log);
        type->put(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->put(MF_MT_SUBTYPE, subtype);
        type->put(MF_MT_FRAME_SIZE, (UINT64{camera().width} << 32) | camera().height);
        if (camera().default_stride) type->put(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(*camera().default_stride));
        return type;
    }

    std::shared_ptr<State> state_;
    std::size_t camera_;
    FakeMediaSource* source_;
    std::optional<GUID> current_;
    std::size_t next_read_ = 0;
};

// A camera's activation object: activates one media source and keeps it until ShutdownObject;
// later activations hand out the same source (IMFActivate::ActivateObject).
class FakeActivate final : public FakeMfStore<IMFActivate> {
public:
    FakeActivate(const std::shared_ptr<State>& state, std::size_t camera)
        : FakeMfStore(state->log, "IMFActivate"), state_(state), camera_(camera) {}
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
    std::shared_ptr<State> state_;
    std::size_t camera_;
    FakeMediaSource* source_ = nullptr;
};

// The source type attribute is required and must name video capture devices here; every device
// comes with its symbolic link and friendly name (MFEnumDeviceSources,
// MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE). A null entry (null_before) is not documented: it is a hostile
// list the library must survive.
HRESULT enum_device_sources(const std::shared_ptr<State>& state, IMFAttributes* attributes,
                            IMFActivate*** sources, UINT32* count) {
    if (auto hr = state->enter("MFEnumDeviceSources")) return *hr;
    if (attributes == nullptr) return E_POINTER;
    GUID type{};
    if (FAILED(attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &type)) ||
        !(type == MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID)) {
        return E_INVALIDARG;
    }
    if (sources == nullptr || count == nullptr) return E_POINTER;
    std::vector<IMFActivate*> made;
    for (std::size_t i = 0; i < state->cameras.size(); ++i) {
        if (state->cameras[i].null_before) made.push_back(nullptr);
        auto* source = new FakeActivate(state, i);
        const FakeSourceCamera& camera = state->cameras[i];
        if (camera.symbolic_link) source->put(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, *camera.symbolic_link);
        if (camera.friendly_name) source->put(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, *camera.friendly_name);
        made.push_back(source);
    }
    hand_out_activates(made, sources, count);
    return S_OK;
}

void install_enumeration(RegistryHooks& hooks, const std::shared_ptr<State>& state) {
    hooks.set<&Registry::mf_enum_device_sources>([state](IMFAttributes* attributes, IMFActivate*** sources, UINT32* count) {
        return enum_device_sources(state, attributes, sources, count);
    });
}

}  // namespace

FakeCameraSystem::FakeCameraSystem(std::vector<FakeSourceCamera> cameras, std::shared_ptr<MfObjectLog> log)
    : state_(std::make_shared<State>()) {
    state_->log = std::move(log);
    state_->cameras = std::move(cameras);
    std::shared_ptr<State> state = state_;
    install_mf_attributes(hooks_, state->log);
    install_enumeration(hooks_, state);
}

FakeCameraSystem::FakeCameraSystem(std::vector<FakeSourceCamera> cameras) : state_(std::make_shared<State>()) {
    state_->log = std::make_shared<MfObjectLog>();
    state_->cameras = std::move(cameras);
    std::shared_ptr<State> state = state_;
    hooks_.set<&Registry::co_initialize_ex>([state](DWORD) -> HRESULT {
        if (auto hr = state->enter("CoInitializeEx")) return *hr;
        return S_OK;
    });
    install_mf_objects(hooks_, state->log);
    install_enumeration(hooks_, state);
    hooks_.set<&Registry::mf_create_source_reader_from_media_source>(
        [state](IMFMediaSource* source, IMFAttributes*, IMFSourceReader** reader) -> HRESULT {
            if (auto hr = state->enter("MFCreateSourceReaderFromMediaSource")) return *hr;
            if (source == nullptr) return E_INVALIDARG;
            // Only the sources our activation objects made reach here.
            *reader = new FakeReader(state, static_cast<FakeMediaSource*>(source));
            return S_OK;
        });
}

FakeCameraSystem::~FakeCameraSystem() = default;

void FakeCameraSystem::fail(const std::string& call, HRESULT hr) { state_->log->fail(call, hr); }

std::vector<std::string> FakeCameraSystem::calls() const { return state_->log->calls(); }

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

int FakeCameraSystem::locks_held() const { return state_->log->locks_held(); }

}  // namespace tavrinel::fakes
