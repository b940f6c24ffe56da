#include "fakes/fake_mf_transform.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <type_traits>
#include <variant>

#include "fakes/fake_com_object.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;
using platform::win32::with_registry;

struct FakeTransformSystem::State {
    mutable std::mutex mutex;
    std::map<std::string, HRESULT> failures;
    std::vector<std::string> calls;
    std::vector<UINT32> enum_flags;
    std::vector<FakeInput> inputs;
    std::vector<FakeTypeRecord> input_types;
    std::vector<FakeTypeRecord> output_types;
    std::vector<MFT_MESSAGE_TYPE> messages;
    std::vector<FakeDecoderTransform> transforms;
    int locks = 0;
    int textures = 0;
    bool multithread_protected = false;
    ID3D11Device* device = nullptr;

    std::optional<HRESULT> enter(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
        const auto it = failures.find(call);
        if (it == failures.end()) return std::nullopt;
        return it->second;
    }
    void add_locks(int delta) {
        std::lock_guard lock(mutex);
        locks += delta;
    }
};

namespace {

using State = FakeTransformSystem::State;
using StatePtr = std::shared_ptr<State>;

// ---- Attribute stores ----

// GUIDs, numbers, blobs and strings by key; a key read as another type than it holds answers
// MF_E_INVALIDTYPE, a missing one MF_E_ATTRIBUTENOTFOUND.
template <class Interface>
class FakeStore : public FakeComObject<Interface> {
public:
    FakeStore(StatePtr state, std::string name) : state_(std::move(state)), name_(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) override {
        if (auto hr = enter("GetAllocatedString")) return *hr;
        if (value == nullptr || length == nullptr) return E_POINTER;
        std::u16string text;
        if (HRESULT hr = get(key, &text); FAILED(hr)) return hr;
        *value = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
        text.copy(*value, text.size());
        (*value)[text.size()] = u'\0';
        *length = static_cast<UINT32>(text.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) override { return set("SetGUID", key, value); }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) override {
        if (auto hr = enter("GetGUID")) return *hr;
        return get(key, value);
    }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, UINT64* value) override {
        if (auto hr = enter("GetUINT64")) return *hr;
        return get(key, value);
    }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) override { return set("SetUINT32", key, value); }
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID key, UINT32* value) override {
        if (auto hr = enter("GetUINT32")) return *hr;
        return get(key, value);
    }
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID key, UINT32* size) override {
        if (auto hr = enter("GetBlobSize")) return *hr;
        if (size == nullptr) return E_POINTER;
        Blob blob;
        if (HRESULT hr = get(key, &blob); FAILED(hr)) return hr;
        *size = static_cast<UINT32>(blob.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID key, UINT8* out, UINT32 size, UINT32* written) override {
        if (auto hr = enter("GetBlob")) return *hr;
        if (out == nullptr) return E_POINTER;
        Blob blob;
        if (HRESULT hr = get(key, &blob); FAILED(hr)) return hr;
        if (blob.size() > size) return HRESULT_FROM_WIN32(122);  // ERROR_INSUFFICIENT_BUFFER
        std::copy(blob.begin(), blob.end(), out);
        if (written != nullptr) *written = static_cast<UINT32>(blob.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID key, UINT8** out, UINT32* size) override {
        if (auto hr = enter("GetAllocatedBlob")) return *hr;
        if (out == nullptr || size == nullptr) return E_POINTER;
        Blob blob;
        if (HRESULT hr = get(key, &blob); FAILED(hr)) return hr;
        *out = static_cast<UINT8*>(CoTaskMemAlloc(blob.size()));
        std::copy(blob.begin(), blob.end(), *out);
        *size = static_cast<UINT32>(blob.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID, REFIID, LPVOID* object) override {
        if (object != nullptr) *object = nullptr;
        return MF_E_ATTRIBUTENOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID key) override {
        if (auto hr = enter("DeleteItem")) return *hr;
        std::erase_if(values_, [&](const auto& entry) { return entry.first == key; });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, UINT64 value) override { return set("SetUINT64", key, value); }
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID key, const UINT8* data, UINT32 size) override {
        if (data == nullptr && size != 0) return E_POINTER;
        return set("SetBlob", key, Blob(data, data + size));
    }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID, IUnknown*) override { return E_NOTIMPL; }

    using Blob = std::vector<std::uint8_t>;
    using Value = std::variant<GUID, UINT32, UINT64, Blob, std::u16string>;

    template <class T>
    void put(REFGUID key, T value) {
        std::erase_if(values_, [&](const auto& entry) { return entry.first == key; });
        values_.emplace_back(key, Value(std::move(value)));
    }
    template <class T>
    std::optional<T> find(REFGUID key) const {
        for (const auto& [k, v] : values_) {
            if (k == key) {
                if (const T* typed = std::get_if<T>(&v)) return *typed;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

protected:
    std::optional<HRESULT> enter(const char* method) { return state_->enter(name_ + "::" + method); }
    StatePtr state_;

private:
    template <class T>
    HRESULT set(const char* method, REFGUID key, T value) {
        if (auto hr = enter(method)) return *hr;
        put(key, std::move(value));
        return S_OK;
    }
    template <class T>
    HRESULT get(REFGUID key, T* out) const {
        if (out == nullptr) return E_POINTER;
        for (const auto& [k, v] : values_) {
            if (!(k == key)) continue;
            const T* typed = std::get_if<T>(&v);
            if (typed == nullptr) return MF_E_INVALIDTYPE;
            *out = *typed;
            return S_OK;
        }
        return MF_E_ATTRIBUTENOTFOUND;
    }

    std::string name_;
    std::vector<std::pair<GUID, Value>> values_;
};

class FakeMediaType final : public FakeStore<IMFMediaType> {
public:
    using FakeStore::FakeStore;

    FakeTypeRecord record() const {
        FakeTypeRecord out;
        out.major = find<GUID>(MF_MT_MAJOR_TYPE).value_or(GUID{});
        out.subtype = find<GUID>(MF_MT_SUBTYPE).value_or(GUID{});
        out.frame_size = find<UINT64>(MF_MT_FRAME_SIZE);
        out.interlace = find<UINT32>(MF_MT_INTERLACE_MODE);
        out.sequence_header = find<Blob>(MF_MT_MPEG_SEQUENCE_HEADER).value_or(Blob{});
        return out;
    }

private:
    bool answers(REFIID) const override { return false; }
};

class FakeAttributes final : public FakeStore<IMFAttributes> {
public:
    using FakeStore::FakeStore;

private:
    bool answers(REFIID) const override { return false; }
};

class FakeEvent final : public FakeStore<IMFMediaEvent> {
public:
    FakeEvent(StatePtr state, MediaEventType type) : FakeStore(std::move(state), "IMFMediaEvent"), type_(type) {}
    HRESULT STDMETHODCALLTYPE GetType(MediaEventType* type) override {
        if (auto hr = enter("GetType")) return *hr;
        if (type == nullptr) return E_POINTER;
        *type = type_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* type) override {
        if (type == nullptr) return E_POINTER;
        *type = GUID{};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) override {
        if (status == nullptr) return E_POINTER;
        *status = S_OK;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        PropVariantInit(value);
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFMediaEvent; }
    MediaEventType type_;
};

// ---- Textures, buffers and samples ----

class FakeTexture final : public FakeComObject<ID3D11Texture2D> {
public:
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override {
        *device = state_->device;
        (*device)->AddRef();
    }
    // A decoded picture's texture; its description is not read here.
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = D3D11_TEXTURE2D_DESC{}; }

    explicit FakeTexture(StatePtr state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        ++state_->textures;
    }
    ~FakeTexture() override {
        std::lock_guard lock(state_->mutex);
        --state_->textures;
    }

private:
    bool answers(REFIID riid) const override {
        return riid == IID_ID3D11Texture2D || riid == IID_ID3D11Resource;
    }
    StatePtr state_;
};

struct BufferShape {
    FakeOutputBuffer kind = FakeOutputBuffer::Contiguous;
    std::size_t top_row = 0;     // offset of scan line 0 in the memory
    std::int32_t pitch = 0;      // 2-D kinds
    DWORD contiguous_length = 0; // 2-D kinds
    UINT subresource = 0;        // Dxgi
};

// A memory buffer (Lock, lengths); the 2-D kinds also answer IMF2DBuffer (and IMF2DBuffer2 when
// bounded), the DXGI kind IMFDXGIBuffer. Lock and the 2-D locks exclude each other.
class FakeBuffer final : public FakeComObject<IMFMediaBuffer>, public IMF2DBuffer2, public IMFDXGIBuffer {
public:
    FakeBuffer(StatePtr state, std::vector<std::uint8_t> memory, BufferShape shape, IUnknown* texture = nullptr)
        : state_(std::move(state)), memory_(std::move(memory)), shape_(shape), texture_(texture) {}
    ~FakeBuffer() override {
        if (texture_ != nullptr) texture_->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool two_d = shape_.kind == FakeOutputBuffer::TwoD || shape_.kind == FakeOutputBuffer::TwoDBounded;
        if ((riid == IID_IMF2DBuffer && two_d) ||
            (riid == IID_IMF2DBuffer2 && shape_.kind == FakeOutputBuffer::TwoDBounded)) {
            *object = static_cast<IMF2DBuffer2*>(this);
            AddRef();
            return S_OK;
        }
        if (riid == IID_IMFDXGIBuffer && shape_.kind == FakeOutputBuffer::Dxgi) {
            *object = static_cast<IMFDXGIBuffer*>(this);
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
        if (shape_.kind != FakeOutputBuffer::Contiguous) return E_NOTIMPL;
        if (two_d_locks_ != 0) return MF_E_INVALIDREQUEST;
        ++locks_;
        state_->add_locks(1);
        *data = memory_.data();
        if (max_length != nullptr) *max_length = static_cast<DWORD>(memory_.size());
        if (current_length != nullptr) *current_length = current_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override {
        if (auto hr = state_->enter("IMFMediaBuffer::Unlock")) return *hr;
        if (locks_ == 0) return MF_E_INVALIDREQUEST;
        --locks_;
        state_->add_locks(-1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) override {
        if (length == nullptr) return E_POINTER;
        *length = current_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) override {
        if (auto hr = state_->enter("IMFMediaBuffer::SetCurrentLength")) return *hr;
        if (length > memory_.size()) return E_INVALIDARG;
        current_ = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) override {
        if (length == nullptr) return E_POINTER;
        *length = static_cast<DWORD>(memory_.size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Lock2D(BYTE** scanline0, LONG* pitch) override {
        if (auto hr = state_->enter("IMF2DBuffer::Lock2D")) return *hr;
        if (scanline0 == nullptr || pitch == nullptr) return E_POINTER;
        return lock_2d(scanline0, pitch);
    }
    HRESULT STDMETHODCALLTYPE Unlock2D() override {
        if (auto hr = state_->enter("IMF2DBuffer::Unlock2D")) return *hr;
        if (two_d_locks_ == 0) return MF_E_INVALIDREQUEST;
        --two_d_locks_;
        state_->add_locks(-1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetContiguousLength(DWORD* length) override {
        if (auto hr = state_->enter("IMF2DBuffer::GetContiguousLength")) return *hr;
        if (length == nullptr) return E_POINTER;
        *length = shape_.contiguous_length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Lock2DSize(MF2DBuffer_LockFlags flags, BYTE** scanline0, LONG* pitch, BYTE** start,
                                         DWORD* length) override {
        if (auto hr = state_->enter("IMF2DBuffer2::Lock2DSize")) return *hr;
        if (scanline0 == nullptr || pitch == nullptr || start == nullptr || length == nullptr) return E_POINTER;
        if (flags < MF2DBuffer_LockFlags_Read || flags > MF2DBuffer_LockFlags_ReadWrite) return E_INVALIDARG;
        const HRESULT hr = lock_2d(scanline0, pitch);
        if (FAILED(hr)) return hr;
        *start = memory_.data();
        *length = static_cast<DWORD>(memory_.size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetResource(REFIID riid, LPVOID* object) override {
        if (auto hr = state_->enter("IMFDXGIBuffer::GetResource")) return *hr;
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (texture_ == nullptr) return E_NOINTERFACE;
        return texture_->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE GetSubresourceIndex(UINT* index) override {
        if (auto hr = state_->enter("IMFDXGIBuffer::GetSubresourceIndex")) return *hr;
        if (index == nullptr) return E_POINTER;
        *index = shape_.subresource;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUnknown(REFIID, REFIID, LPVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFIID, IUnknown*) override { return E_NOTIMPL; }

    std::vector<std::uint8_t>& memory() { return memory_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFMediaBuffer; }
    HRESULT lock_2d(BYTE** scanline0, LONG* pitch) {
        if (locks_ != 0) return MF_E_INVALIDREQUEST;
        ++two_d_locks_;
        state_->add_locks(1);
        *scanline0 = memory_.data() + shape_.top_row;
        *pitch = shape_.pitch;
        return S_OK;
    }

    StatePtr state_;
    std::vector<std::uint8_t> memory_;
    BufferShape shape_;
    IUnknown* texture_;
    DWORD current_ = 0;
    int locks_ = 0;
    int two_d_locks_ = 0;
};

class FakeSample final : public FakeStore<IMFSample> {
public:
    explicit FakeSample(StatePtr state) : FakeStore(std::move(state), "IMFSample") {}
    ~FakeSample() override {
        for (IMFMediaBuffer* buffer : buffers_) buffer->Release();
    }

    HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
        if (auto hr = enter("GetBufferByIndex")) return *hr;
        if (buffer == nullptr) return E_POINTER;
        *buffer = nullptr;
        if (index >= buffers_.size()) return E_INVALIDARG;
        buffers_[index]->AddRef();
        *buffer = buffers_[index];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* time) override {
        if (auto hr = enter("GetSampleTime")) return *hr;
        if (time == nullptr) return E_POINTER;
        if (!time_) return MF_E_NO_SAMPLE_TIMESTAMP;
        *time = *time_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG time) override {
        if (auto hr = enter("SetSampleTime")) return *hr;
        time_ = time;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* duration) override {
        if (auto hr = enter("GetSampleDuration")) return *hr;
        if (duration == nullptr) return E_POINTER;
        if (!duration_) return MF_E_NO_SAMPLE_DURATION;
        *duration = *duration_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG duration) override {
        if (auto hr = enter("SetSampleDuration")) return *hr;
        duration_ = duration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<DWORD>(buffers_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* buffer) override {
        if (auto hr = enter("AddBuffer")) return *hr;
        if (buffer == nullptr) return E_POINTER;
        buffer->AddRef();
        buffers_.push_back(buffer);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override {
        for (IMFMediaBuffer* buffer : buffers_) buffer->Release();
        buffers_.clear();
        return S_OK;
    }

    std::optional<LONGLONG> time() const { return time_; }
    std::optional<LONGLONG> duration() const { return duration_; }
    // The first buffer, as this fake system made it; null for a sample without one.
    FakeBuffer* first_buffer() const {
        return buffers_.empty() ? nullptr : static_cast<FakeBuffer*>(buffers_.front());
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFSample; }
    std::vector<IMFMediaBuffer*> buffers_;
    std::optional<LONGLONG> time_;
    std::optional<LONGLONG> duration_;
};

// ---- Pictures ----

std::uint8_t pixel(int frame, int plane, std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>(frame * 31 + plane * 101 + y * 7 + x * 3);
}

UINT32 chroma_rows(UINT32 height) { return height / 2 + height % 2; }
UINT32 chroma_row_bytes(UINT32 width) { return 2 * (width / 2 + width % 2); }

// Writes picture `frame` with rows `pitch` bytes apart starting at scanline0.
void write_picture(int frame, FakePictureSize size, std::uint8_t* scanline0, std::int64_t pitch) {
    for (UINT32 y = 0; y < size.height; ++y) {
        for (UINT32 x = 0; x < size.width; ++x) scanline0[y * pitch + x] = pixel(frame, 0, x, y);
    }
    std::uint8_t* chroma = scanline0 + size.height * pitch;
    for (UINT32 y = 0; y < chroma_rows(size.height); ++y) {
        for (UINT32 x = 0; x < chroma_row_bytes(size.width); ++x) chroma[y * pitch + x] = pixel(frame, 1, x, y);
    }
}

// ---- Device manager and device ----

class FakeDeviceManager final : public FakeComObject<IMFDXGIDeviceManager> {
public:
    FakeDeviceManager(StatePtr state, UINT token) : state_(std::move(state)), token_(token) {}
    ~FakeDeviceManager() override {
        if (device_ != nullptr) device_->Release();
    }
    HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockDevice(HANDLE, REFIID, void**, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetDevice(IUnknown* device, UINT token) override {
        if (auto hr = state_->enter("IMFDXGIDeviceManager::ResetDevice")) return *hr;
        if (device == nullptr || token != token_) return E_INVALIDARG;
        device->AddRef();
        if (device_ != nullptr) device_->Release();
        device_ = device;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TestDevice(HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockDevice(HANDLE, BOOL) override { return E_NOTIMPL; }

    bool has_device() const { return device_ != nullptr; }

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFDXGIDeviceManager; }
    StatePtr state_;
    UINT token_;
    IUnknown* device_ = nullptr;
};

class FakeDevice final : public FakeComObject<ID3D11Device>, public ID3D10Multithread {
public:
    explicit FakeDevice(StatePtr state) : state_(std::move(state)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_ID3D10Multithread) {
            *object = static_cast<ID3D10Multithread*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject::Release(); }
    // The decoder only hands the device to the device manager; it makes nothing on it.
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                              ID3D11Texture2D** texture) override {
        if (texture != nullptr) *texture = nullptr;
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) override { *context = nullptr; }
    void STDMETHODCALLTYPE Enter() override {}
    void STDMETHODCALLTYPE Leave() override {}
    BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL protect) override {
        std::lock_guard lock(state_->mutex);
        const BOOL was = state_->multithread_protected ? 1 : 0;
        state_->multithread_protected = protect != 0;
        return was;
    }
    BOOL STDMETHODCALLTYPE GetMultithreadProtected() override {
        std::lock_guard lock(state_->mutex);
        return state_->multithread_protected ? 1 : 0;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D11Device; }
    StatePtr state_;
};

// ---- The transform ----

struct PendingInput {
    LONGLONG time = 0;
    LONGLONG duration = 0;
};

class FakeTransform final : public FakeComObject<IMFTransform>, public IMFMediaEventGenerator {
public:
    FakeTransform(StatePtr state, FakeDecoderTransform script)
        : state_(std::move(state)), script_(std::move(script)), picture_(script_.picture) {
        attributes_ = new FakeAttributes(state_, "IMFAttributes");
        if (script_.async) attributes_->put(MF_TRANSFORM_ASYNC, UINT32{1});
        if (script_.d3d11_aware) attributes_->put(MF_SA_D3D11_AWARE, *script_.d3d11_aware);
    }
    ~FakeTransform() override {
        attributes_->Release();
        if (output_type_ != nullptr) output_type_->Release();
        if (input_type_ != nullptr) input_type_->Release();
        if (manager_ != nullptr) manager_->Release();
        for (IMFMediaEvent* event : events_) event->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IMFMediaEventGenerator && script_.async) {
            *object = static_cast<IMFMediaEventGenerator*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject::Release(); }

    HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* in_min, DWORD* in_max, DWORD* out_min, DWORD* out_max) override {
        if (in_min == nullptr || in_max == nullptr || out_min == nullptr || out_max == nullptr) return E_POINTER;
        *in_min = *in_max = *out_min = *out_max = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* inputs, DWORD* outputs) override {
        if (inputs == nullptr || outputs == nullptr) return E_POINTER;
        *inputs = *outputs = 1;
        return S_OK;
    }
    // Fixed streams numbered from 0: documented to answer E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) override {
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr) return E_POINTER;
        *info = MFT_INPUT_STREAM_INFO{};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override {
        if (auto hr = enter("GetOutputStreamInfo")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr) return E_POINTER;
        info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                        MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE |
                        (script_.provides_samples ? DWORD{MFT_OUTPUT_STREAM_PROVIDES_SAMPLES} : DWORD{0});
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
    HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (index != 0) return MF_E_NO_MORE_TYPES;
        auto* made = new FakeMediaType(state_, "IMFMediaType");
        made->put(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        made->put(MF_MT_SUBTYPE, script_.input_subtype);
        *type = made;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (auto hr = enter("GetOutputAvailableType")) return *hr;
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
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) {
            replace(input_type_, nullptr);
            return S_OK;
        }
        auto* fake = static_cast<FakeMediaType*>(type);
        const FakeTypeRecord record = fake->record();
        if (!(record.major == MFMediaType_Video) || !(record.subtype == script_.input_subtype)) {
            return MF_E_INVALIDMEDIATYPE;
        }
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
        {
            std::lock_guard lock(state_->mutex);
            state_->input_types.push_back(record);
        }
        replace(input_type_, fake);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("SetOutputType")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (input_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (type == nullptr) {
            replace(output_type_, nullptr);
            return S_OK;
        }
        auto* fake = static_cast<FakeMediaType*>(type);
        const FakeTypeRecord record = fake->record();
        // Only NV12 is written; a type offered in another format is refused here.
        if (!(record.major == MFMediaType_Video) || !(record.subtype == MFVideoFormat_NV12)) {
            return MF_E_INVALIDMEDIATYPE;
        }
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
        {
            std::lock_guard lock(state_->mutex);
            state_->output_types.push_back(record);
        }
        replace(output_type_, fake);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD stream, IMFMediaType** type) override {
        return current(stream, input_type_, type);
    }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD stream, IMFMediaType** type) override {
        if (auto hr = enter("GetOutputCurrentType")) return *hr;
        return current(stream, output_type_, type);
    }
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override {
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (flags == nullptr) return E_POINTER;
        *flags = picture_ready() ? 0 : MFT_INPUT_STATUS_ACCEPT_DATA;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* flags) override {
        if (flags == nullptr) return E_POINTER;
        *flags = picture_ready() ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override {
        if (auto hr = enter("ProcessMessage")) return *hr;
        {
            std::lock_guard lock(state_->mutex);
            state_->messages.push_back(message);
        }
        if (script_.async && !unlocked() && message != MFT_MESSAGE_SET_D3D_MANAGER) return MF_E_TRANSFORM_ASYNC_LOCKED;
        switch (message) {
            case MFT_MESSAGE_SET_D3D_MANAGER: return set_manager(param);
            case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
                if (script_.async && need_input_credit_ == 0) ask_for_input();
                return S_OK;
            case MFT_MESSAGE_COMMAND_FLUSH: pending_.clear(); return S_OK;
            case MFT_MESSAGE_COMMAND_DRAIN:
                draining_ = true;
                announce_output();
                return S_OK;
            default: return S_OK;
        }
    }

    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override {
        if (auto hr = enter("ProcessInput")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (sample == nullptr) return E_POINTER;
        if (flags != 0) return E_INVALIDARG;
        if (script_.async && !unlocked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (input_type_ == nullptr || output_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (script_.async) {
            if (need_input_credit_ == 0) return MF_E_NOTACCEPTING;
            --need_input_credit_;
        } else if (picture_ready()) {
            return MF_E_NOTACCEPTING;
        }
        record_input(*static_cast<FakeSample*>(sample));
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
        if (buffers == nullptr || status == nullptr) return E_POINTER;
        if (count != 1 || flags != 0) return E_INVALIDARG;
        *status = 0;
        buffers[0].dwStatus = 0;
        if (script_.async) {
            if (!unlocked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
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
            // The MFT clears its output type and works again only once a new one is set.
            replace(output_type_, nullptr);
            buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
            return MF_E_TRANSFORM_STREAM_CHANGE;
        }
        const bool ours = buffers[0].pSample != nullptr;
        if (ours == script_.provides_samples) return E_INVALIDARG;
        const PendingInput input = pending_.front();
        IMFSample* produced = nullptr;
        if (ours) {
            const HRESULT hr = write_into(*static_cast<FakeSample*>(buffers[0].pSample));
            if (FAILED(hr)) return hr;
            produced = buffers[0].pSample;
        } else {
            produced = provide_sample();
            buffers[0].pSample = produced;
        }
        produced->SetSampleTime(input.time);
        produced->SetSampleDuration(input.duration);
        pending_.pop_front();
        ++frames_out_;
        if (script_.async) {
            --have_output_credit_;
            if (draining_ && have_output_credit_ == 0) announce_output();
            if (!picture_ready() && need_input_credit_ == 0 && !draining_) ask_for_input();
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) override {
        if (auto hr = enter("IMFMediaEventGenerator::GetEvent")) return *hr;
        if (event == nullptr) return E_POINTER;
        *event = nullptr;
        if (events_.empty()) return (flags & MF_EVENT_FLAG_NO_WAIT) != 0 ? MF_E_NO_EVENTS_AVAILABLE : E_NOTIMPL;
        *event = events_.front();
        events_.pop_front();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult*, IMFMediaEvent**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType type, REFGUID, HRESULT, const PROPVARIANT*) override {
        events_.push_back(new FakeEvent(state_, type));
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFTransform; }
    std::optional<HRESULT> enter(const char* method) { return state_->enter(std::string("IMFTransform::") + method); }

    bool unlocked() const {
        auto value = attributes_->find<UINT32>(MF_TRANSFORM_ASYNC_UNLOCK);
        return value && *value != 0;
    }
    template <class T>
    static void replace(T*& slot, std::type_identity_t<T>* value) {
        if (value != nullptr) value->AddRef();
        if (slot != nullptr) slot->Release();
        slot = value;
    }
    HRESULT current(DWORD stream, FakeMediaType* slot, IMFMediaType** type) {
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (slot == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        slot->AddRef();
        *type = slot;
        return S_OK;
    }
    HRESULT set_manager(ULONG_PTR param) {
        if (!script_.d3d11_aware || *script_.d3d11_aware == 0) return E_NOTIMPL;
        auto* manager = reinterpret_cast<IMFDXGIDeviceManager*>(param);
        if (manager == nullptr || !static_cast<FakeDeviceManager*>(manager)->has_device()) return E_INVALIDARG;
        replace(manager_, manager);
        return S_OK;
    }

    // Rows of the picture it writes and the step between them.
    std::int64_t row_step() const {
        if (script_.pitch != 0) return script_.pitch;
        if (script_.default_stride) return *script_.default_stride;
        return chroma_row_bytes(picture_.width);  // the width, made even for the chroma pairs
    }
    std::size_t rows() const { return picture_.height + chroma_rows(picture_.height); }
    std::size_t contiguous_size() const {
        const auto step = static_cast<std::size_t>(std::abs(row_step()));
        return step * rows();
    }

    IMFMediaType* output_type_offer(REFGUID subtype) {
        auto* made = new FakeMediaType(state_, "IMFMediaType");
        made->put(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        made->put(MF_MT_SUBTYPE, subtype);
        made->put(MF_MT_FRAME_SIZE, (UINT64{picture_.width} << 32) | picture_.height);
        if (script_.default_stride) made->put(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(*script_.default_stride));
        return made;
    }

    bool picture_ready() const {
        if (pending_.empty()) return false;
        return draining_ || static_cast<int>(pending_.size()) > script_.delay;
    }
    // Whether the next picture needs a new output type first; moves to the new size when it does.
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
        // An output type of another size than the stream's does not fit the pictures.
        const auto size = output_type_->find<UINT64>(MF_MT_FRAME_SIZE);
        return !size || *size != ((UINT64{picture_.width} << 32) | picture_.height);
    }

    void record_input(FakeSample& sample) {
        FakeInput input;
        if (FakeBuffer* buffer = sample.first_buffer()) {
            DWORD length = 0;
            buffer->GetCurrentLength(&length);
            input.payload.assign(buffer->memory().begin(), buffer->memory().begin() + length);
        }
        input.has_time = sample.time().has_value();
        input.has_duration = sample.duration().has_value();
        input.time = sample.time().value_or(0);
        input.duration = sample.duration().value_or(0);
        pending_.push_back({input.time, input.duration});
        std::lock_guard lock(state_->mutex);
        state_->inputs.push_back(std::move(input));
    }

    HRESULT write_into(FakeSample& sample) {
        FakeBuffer* buffer = sample.first_buffer();
        if (buffer == nullptr) return E_INVALIDARG;
        if (buffer->memory().size() < contiguous_size()) return MF_E_BUFFERTOOSMALL;
        write_picture(frames_out_, picture_, buffer->memory().data(), std::abs(row_step()));
        return buffer->SetCurrentLength(static_cast<DWORD>(contiguous_size()));
    }

    IMFSample* provide_sample() {
        auto* sample = new FakeSample(state_);
        const std::int64_t step = row_step();
        const std::size_t magnitude = static_cast<std::size_t>(std::abs(step));
        std::vector<std::uint8_t> memory(magnitude * rows());
        BufferShape shape;
        shape.kind = script_.buffer;
        shape.pitch = static_cast<std::int32_t>(step);
        shape.top_row = step < 0 ? magnitude * (rows() - 1) : 0;
        shape.contiguous_length =
            picture_.width * picture_.height + chroma_row_bytes(picture_.width) * chroma_rows(picture_.height);
        shape.subresource = static_cast<UINT>(frames_out_ % 4);
        write_picture(frames_out_, picture_, memory.data() + shape.top_row,
                      script_.buffer == FakeOutputBuffer::Contiguous ? static_cast<std::int64_t>(magnitude) : step);
        IUnknown* texture = script_.buffer == FakeOutputBuffer::Dxgi ? new FakeTexture(state_) : nullptr;
        auto* buffer = new FakeBuffer(state_, std::move(memory), shape, texture);
        buffer->SetCurrentLength(static_cast<DWORD>(magnitude * rows()));
        sample->AddBuffer(buffer);
        buffer->Release();
        return sample;
    }

    void ask_for_input() {
        ++need_input_credit_;
        QueueEvent(METransformNeedInput, GUID{}, S_OK, nullptr);
    }
    void announce_output() {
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
    FakeAttributes* attributes_ = nullptr;
    FakeMediaType* input_type_ = nullptr;
    FakeMediaType* output_type_ = nullptr;
    IMFDXGIDeviceManager* manager_ = nullptr;
    std::deque<PendingInput> pending_;
    std::deque<IMFMediaEvent*> events_;
    int frames_out_ = 0;
    std::size_t next_change_ = 0;
    bool announced_first_ = false;
    bool draining_ = false;
    int need_input_credit_ = 0;
    int have_output_credit_ = 0;
};

class FakeActivate final : public FakeStore<IMFActivate> {
public:
    FakeActivate(StatePtr state, FakeDecoderTransform script)
        : FakeStore(state, "IMFActivate"), script_(std::move(script)) {}

    HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** object) override {
        if (auto hr = enter("ActivateObject")) return *hr;
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (script_.activation_fails) return E_FAIL;
        auto* transform = new FakeTransform(state_, script_);
        const HRESULT hr = transform->QueryInterface(riid, object);
        transform->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ShutdownObject() override { return S_OK; }

private:
    bool answers(REFIID) const override { return false; }
    FakeDecoderTransform script_;
};

void install(const StatePtr& state) {
    with_registry([&](Registry& r) {
        r.mf_startup = [state](ULONG, DWORD) -> HRESULT {
            if (auto hr = state->enter("MFStartup")) return *hr;
            return S_OK;
        };
        r.mft_enum_ex = [state](GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input,
                                const MFT_REGISTER_TYPE_INFO* output, IMFActivate*** activates,
                                UINT32* count) -> HRESULT {
            if (auto hr = state->enter("MFTEnumEx")) return *hr;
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
            if (listed.empty()) return S_OK;
            auto* array = static_cast<IMFActivate**>(CoTaskMemAlloc(listed.size() * sizeof(IMFActivate*)));
            for (std::size_t i = 0; i < listed.size(); ++i) array[i] = new FakeActivate(state, listed[i]);
            *activates = array;
            *count = static_cast<UINT32>(listed.size());
            return S_OK;
        };
        r.mf_create_media_type = [state](IMFMediaType** type) -> HRESULT {
            if (auto hr = state->enter("MFCreateMediaType")) return *hr;
            *type = new FakeMediaType(state, "IMFMediaType");
            return S_OK;
        };
        r.mf_create_sample = [state](IMFSample** sample) -> HRESULT {
            if (auto hr = state->enter("MFCreateSample")) return *hr;
            *sample = new FakeSample(state);
            return S_OK;
        };
        r.mf_create_memory_buffer = [state](DWORD max_length, IMFMediaBuffer** buffer) -> HRESULT {
            if (auto hr = state->enter("MFCreateMemoryBuffer")) return *hr;
            *buffer = new FakeBuffer(state, std::vector<std::uint8_t>(max_length), BufferShape{});
            return S_OK;
        };
        r.mf_create_dxgi_device_manager = [state](UINT* token, IMFDXGIDeviceManager** manager) -> HRESULT {
            if (auto hr = state->enter("MFCreateDXGIDeviceManager")) return *hr;
            *token = 0x5eed;
            *manager = new FakeDeviceManager(state, *token);
            return S_OK;
        };
    });
}

}  // namespace

FakeTransformSystem::FakeTransformSystem(std::vector<FakeDecoderTransform> transforms)
    : state_(std::make_shared<State>()) {
    platform::win32::reset_registry();
    state_->transforms = std::move(transforms);
    state_->device = new FakeDevice(state_);
    install(state_);
}

FakeTransformSystem::~FakeTransformSystem() {
    platform::win32::reset_registry();
    state_->device->Release();
}

void FakeTransformSystem::fail(const std::string& call, HRESULT hr) {
    std::lock_guard lock(state_->mutex);
    state_->failures[call] = hr;
}

void FakeTransformSystem::restore(const std::string& call) {
    std::lock_guard lock(state_->mutex);
    state_->failures.erase(call);
}

std::vector<std::string> FakeTransformSystem::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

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

int FakeTransformSystem::locks_held() const {
    std::lock_guard lock(state_->mutex);
    return state_->locks;
}

std::vector<std::uint8_t> FakeTransformSystem::expected_picture(int frame, UINT32 width, UINT32 height) {
    std::vector<std::uint8_t> out;
    for (UINT32 y = 0; y < height; ++y) {
        for (UINT32 x = 0; x < width; ++x) out.push_back(pixel(frame, 0, x, y));
    }
    for (UINT32 y = 0; y < chroma_rows(height); ++y) {
        for (UINT32 x = 0; x < chroma_row_bytes(width); ++x) out.push_back(pixel(frame, 1, x, y));
    }
    return out;
}

ID3D11Device* FakeTransformSystem::device() const { return state_->device; }

bool FakeTransformSystem::multithread_protected() const {
    std::lock_guard lock(state_->mutex);
    return state_->multithread_protected;
}

int FakeTransformSystem::textures_alive() const {
    std::lock_guard lock(state_->mutex);
    return state_->textures;
}

}  // namespace tavrinel::fakes
