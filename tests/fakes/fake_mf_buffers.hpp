#pragma once
// The Media Foundation objects every scripted Media Foundation component hands around, written
// once from the documented contracts:
// - attribute stores (IMFAttributes, and the media types, samples, events and activation objects
//   built on them): typed items; a missing key answers MF_E_ATTRIBUTENOTFOUND, a key read as
//   another type than it holds MF_E_INVALIDTYPE, a blob larger than the caller's room
//   ERROR_INSUFFICIENT_BUFFER;
// - media buffers: plain memory, 2-D (IMF2DBuffer), 2-D with bounds (IMF2DBuffer2) and DXGI
//   surfaces (IMFDXGIBuffer besides both 2-D interfaces). Every lock needs its own unlock, an
//   unlock without a lock is an error (MF_E_INVALIDREQUEST), Lock and the 2-D locks exclude each
//   other, and a locked DXGI buffer does not hand out its texture;
// - samples: times, durations and buffers in order; ConvertToContiguousBuffer hands back a single
//   buffer as it is and joins several into a new one that replaces them;
// - the DXGI device manager: ResetDevice takes a device only with the manager's own token;
// - what scripted transforms share: one input and one output stream, the event generator of an
//   asynchronous one, the activation objects MFTEnumEx lists, filling the client's sample.
// Each object logs its calls to its system's log ("IMFSample::AddBuffer", ...), answers a failure
// scripted there, and counts the buffer locks not yet unlocked.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fakes/call_log.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/registry_hooks.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::fakes {

// The call log, the open buffer locks and the device manager tokens of one fake system.
class MfObjectLog : public CallLog {
public:
    int locks_held() const { return locks_.load(); }
    void add_locks(int delta) { locks_ += delta; }
    UINT next_token() { return next_token_++; }

private:
    std::atomic<int> locks_{0};
    std::atomic<UINT> next_token_{0x5eed};
};
using MfLogPtr = std::shared_ptr<MfObjectLog>;

// An attribute store answering for Interface; its calls are logged as "<name>::<Method>".
template <class Interface>
class FakeMfStore : public FakeComObject<Interface> {
public:
    using Blob = std::vector<std::uint8_t>;
    using Value = std::variant<GUID, UINT32, UINT64, Blob, std::u16string>;

    FakeMfStore(MfLogPtr log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) override {
        if (auto hr = enter("GetAllocatedString")) return *hr;
        if (value == nullptr || length == nullptr) return E_POINTER;
        *value = nullptr;
        *length = 0;
        std::u16string text;
        if (HRESULT hr = get(key, &text); FAILED(hr)) return hr;
        *value = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
        text.copy(*value, text.size());
        (*value)[text.size()] = u'\0';
        *length = static_cast<UINT32>(text.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) override { return set("SetGUID", key, value); }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) override { return take("GetGUID", key, value); }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, UINT64* value) override { return take("GetUINT64", key, value); }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) override { return set("SetUINT32", key, value); }
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID key, UINT32* value) override { return take("GetUINT32", key, value); }
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID key, UINT32* size) override {
        if (auto hr = enter("GetBlobSize")) return *hr;
        if (size == nullptr) return E_POINTER;
        Blob blob;
        if (HRESULT hr = get(key, &blob); FAILED(hr)) return hr;
        *size = static_cast<UINT32>(blob.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID key, UINT8* out, UINT32 capacity, UINT32* written) override {
        if (auto hr = enter("GetBlob")) return *hr;
        if (out == nullptr) return E_POINTER;
        Blob blob;
        if (HRESULT hr = get(key, &blob); FAILED(hr)) return hr;
        if (blob.size() > capacity) return hresult_of(0x8007007Au);  // ERROR_INSUFFICIENT_BUFFER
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
    // No store here holds objects.
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID, REFIID, LPVOID* object) override {
        if (auto hr = enter("GetUnknown")) return *hr;
        if (object != nullptr) *object = nullptr;
        return MF_E_ATTRIBUTENOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID key) override {
        if (auto hr = enter("DeleteItem")) return *hr;
        erase(key);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, UINT64 value) override { return set("SetUINT64", key, value); }
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID key, const UINT8* data, UINT32 size) override {
        if (data == nullptr && size != 0) return E_POINTER;
        return set("SetBlob", key, Blob(data, data + size));
    }

    // The fake's own access, neither logged nor failing.
    template <class T>
    void put(REFGUID key, T value) {
        std::lock_guard lock(mutex_);
        for (auto& entry : values_) {
            if (entry.first == key) {
                entry.second = Value(std::move(value));
                return;
            }
        }
        values_.emplace_back(key, Value(std::move(value)));
    }
    template <class T>
    std::optional<T> find(REFGUID key) const {
        std::lock_guard lock(mutex_);
        for (const auto& [k, v] : values_) {
            if (!(k == key)) continue;
            if (const T* typed = std::get_if<T>(&v)) return *typed;
            return std::nullopt;
        }
        return std::nullopt;
    }
    void erase(REFGUID key) {
        std::lock_guard lock(mutex_);
        std::erase_if(values_, [&](const auto& entry) { return entry.first == key; });
    }

protected:
    std::optional<HRESULT> enter(const char* method) { return log_->enter(name_ + "::" + method); }
    const MfLogPtr& log() const { return log_; }

private:
    template <class T>
    HRESULT set(const char* method, REFGUID key, T value) {
        if (auto hr = enter(method)) return *hr;
        put(key, std::move(value));
        return S_OK;
    }
    template <class T>
    HRESULT take(const char* method, REFGUID key, T* out) {
        if (auto hr = enter(method)) return *hr;
        return get(key, out);
    }
    template <class T>
    HRESULT get(REFGUID key, T* out) const {
        if (out == nullptr) return E_POINTER;
        std::lock_guard lock(mutex_);
        for (const auto& [k, v] : values_) {
            if (!(k == key)) continue;
            const T* typed = std::get_if<T>(&v);
            if (typed == nullptr) return MF_E_INVALIDTYPE;
            *out = *typed;
            return S_OK;
        }
        return MF_E_ATTRIBUTENOTFOUND;
    }

    MfLogPtr log_;
    std::string name_;
    mutable std::mutex mutex_;
    std::vector<std::pair<GUID, Value>> values_;
};

class FakeMfAttributes final : public FakeMfStore<IMFAttributes> {
public:
    explicit FakeMfAttributes(MfLogPtr log) : FakeMfStore(std::move(log), "IMFAttributes") {}

private:
    bool answers(REFIID) const override { return false; }
};

class FakeMfMediaType final : public FakeMfStore<IMFMediaType> {
public:
    explicit FakeMfMediaType(MfLogPtr log) : FakeMfStore(std::move(log), "IMFMediaType") {}

private:
    bool answers(REFIID) const override { return false; }
};

// An event of the given type with status S_OK and an empty value.
class FakeMfEvent final : public FakeMfStore<IMFMediaEvent> {
public:
    FakeMfEvent(MfLogPtr log, MediaEventType type);
    HRESULT STDMETHODCALLTYPE GetType(MediaEventType* type) override;
    HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* type) override;
    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) override;
    HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* value) override;

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFMediaEvent; }
    MediaEventType type_;
};

// How a buffer lays its memory out and which interfaces it answers for.
struct FakeMfBufferShape {
    enum class Kind {
        Memory,       // IMFMediaBuffer only: Lock gives the memory
        TwoD,         // also IMF2DBuffer: Lock2D gives scan line 0 and the pitch
        TwoDBounded,  // also IMF2DBuffer2: Lock2DSize adds the memory's start and length
        Dxgi,         // a DXGI surface: IMFDXGIBuffer and both 2-D interfaces
    };
    Kind kind = Kind::Memory;
    std::size_t top_row = 0;      // offset of scan line 0 in the memory (2-D kinds)
    std::int32_t pitch = 0;       // negative for a bottom-up picture (2-D kinds)
    DWORD contiguous_length = 0;  // what GetContiguousLength answers (2-D kinds)
    UINT subresource = 0;         // the texture's subresource (Dxgi)
};

class FakeMfBuffer final : public FakeComObject<IMFMediaBuffer>, public IMF2DBuffer2, public IMFDXGIBuffer {
public:
    // texture: the Dxgi kind's texture, retained by the buffer.
    FakeMfBuffer(MfLogPtr log, std::vector<std::uint8_t> memory, FakeMfBufferShape shape = {},
                 IUnknown* texture = nullptr);
    ~FakeMfBuffer() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject::Release(); }

    HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* max_length, DWORD* current_length) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) override;
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) override;
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) override;

    HRESULT STDMETHODCALLTYPE Lock2D(BYTE** scanline0, LONG* pitch) override;
    HRESULT STDMETHODCALLTYPE Unlock2D() override;
    HRESULT STDMETHODCALLTYPE GetContiguousLength(DWORD* length) override;
    HRESULT STDMETHODCALLTYPE Lock2DSize(MF2DBuffer_LockFlags flags, BYTE** scanline0, LONG* pitch, BYTE** start,
                                         DWORD* length) override;

    HRESULT STDMETHODCALLTYPE GetResource(REFIID riid, LPVOID* object) override;
    HRESULT STDMETHODCALLTYPE GetSubresourceIndex(UINT* index) override;
    // Nothing is stored on these buffers.
    HRESULT STDMETHODCALLTYPE GetUnknown(REFIID, REFIID, LPVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFIID, IUnknown*) override { return E_NOTIMPL; }

    // The fake's own access to the memory and its valid bytes.
    std::vector<std::uint8_t>& memory() { return memory_; }
    std::span<const std::uint8_t> contents() const;

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFMediaBuffer; }
    HRESULT lock_2d(BYTE** scanline0, LONG* pitch);

    MfLogPtr log_;
    std::vector<std::uint8_t> memory_;
    FakeMfBufferShape shape_;
    IUnknown* texture_;
    mutable std::mutex mutex_;  // over what follows
    DWORD current_ = 0;
    int locks_ = 0;
    int two_d_locks_ = 0;
};

class FakeMfSample final : public FakeMfStore<IMFSample> {
public:
    explicit FakeMfSample(MfLogPtr log) : FakeMfStore(std::move(log), "IMFSample") {}
    ~FakeMfSample() override;

    HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override;
    HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* time) override;
    HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG time) override;
    HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG duration) override;
    HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override;
    HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* buffer) override;
    HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override;
    HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD* length) override;

    std::optional<LONGLONG> time() const;
    std::optional<LONGLONG> duration() const;
    // The first buffer, as a fake system made it; null for a sample without one.
    FakeMfBuffer* first_buffer() const;

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFSample; }

    mutable std::mutex mutex_;  // over what follows
    std::vector<IMFMediaBuffer*> buffers_;
    std::optional<LONGLONG> time_;
    std::optional<LONGLONG> duration_;
};

class FakeMfDeviceManager final : public FakeComObject<IMFDXGIDeviceManager> {
public:
    // on_reset: told of each device ResetDevice takes.
    FakeMfDeviceManager(MfLogPtr log, UINT token, std::function<void(IUnknown*)> on_reset = {});
    ~FakeMfDeviceManager() override;

    HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockDevice(HANDLE, REFIID, void**, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetDevice(IUnknown* device, UINT token) override;
    HRESULT STDMETHODCALLTYPE TestDevice(HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockDevice(HANDLE, BOOL) override { return E_NOTIMPL; }

    // The device it was last reset with; null before.
    IUnknown* device() const;

private:
    bool answers(REFIID riid) const override { return riid == IID_IMFDXGIDeviceManager; }
    MfLogPtr log_;
    UINT token_;
    std::function<void(IUnknown*)> on_reset_;
    mutable std::mutex mutex_;
    IUnknown* device_ = nullptr;
};

// What the scripted transforms share: one input and one output stream with fixed identifiers,
// neither stream attributes nor events of their own, no output bounds.
class FakeMfTransformBase : public FakeComObject<IMFTransform> {
public:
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
    HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

protected:
    bool answers(REFIID riid) const override { return riid == IID_IMFTransform; }
};

// A transform's activation object: each ActivateObject makes a new transform, or answers E_FAIL
// when the script says activation fails.
class FakeMfTransformActivate final : public FakeMfStore<IMFActivate> {
public:
    using Maker = std::function<IMFTransform*()>;  // a new transform with one reference, the caller's
    FakeMfTransformActivate(MfLogPtr log, bool fails, Maker make)
        : FakeMfStore(std::move(log), "IMFActivate"), fails_(fails), make_(std::move(make)) {}

    HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** object) override {
        if (auto hr = enter("ActivateObject")) return *hr;
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (fails_) return E_FAIL;
        IMFTransform* transform = make_();
        const HRESULT hr = transform->QueryInterface(riid, object);
        transform->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ShutdownObject() override { return S_OK; }

private:
    bool answers(REFIID) const override { return false; }
    bool fails_;
    Maker make_;
};

// A scripted transform that, when asynchronous, answers for its event generator. The library
// polls for events (MF_EVENT_FLAG_NO_WAIT); the callback forms are not modelled.
class FakeMfEventTransformBase : public FakeMfTransformBase, public IMFMediaEventGenerator {
public:
    explicit FakeMfEventTransformBase(bool asynchronous) : asynchronous_(asynchronous) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (asynchronous_ && riid == IID_IMFMediaEventGenerator) {
            *object = static_cast<IMFMediaEventGenerator*>(this);
            AddRef();
            return S_OK;
        }
        return FakeMfTransformBase::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeMfTransformBase::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeMfTransformBase::Release(); }

    HRESULT STDMETHODCALLTYPE GetEvent(DWORD, IMFMediaEvent**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult*, IMFMediaEvent**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType, REFGUID, HRESULT, const PROPVARIANT*) override {
        return E_NOTIMPL;
    }

private:
    bool asynchronous_;
};

// Writes bytes into the first buffer of the sample, through its lock, as a transform fills the
// client's sample: MF_E_BUFFERTOOSMALL when they do not fit.
HRESULT fill_sample(IMFSample& sample, std::span<const std::uint8_t> bytes);

// Hands the activation objects out as MFTEnumEx and MFEnumDeviceSources do: an array the caller
// frees with CoTaskMemFree (NULL when there are none) and its length. The array takes over the
// references.
void hand_out_activates(const std::vector<IMFActivate*>& activates, IMFActivate*** array, UINT32* count);

// Installs MFCreateAttributes, logged by its name.
void install_mf_attributes(RegistryHooks& hooks, const MfLogPtr& log);
// Installs MFStartup (MF_VERSION or later), MFCreateAttributes, MFCreateMediaType, MFCreateSample,
// MFCreateMemoryBuffer and MFCreateDXGIDeviceManager, each logged by its name.
void install_mf_objects(RegistryHooks& hooks, const MfLogPtr& log);

// Registers a decoder transform class for CoCreateInstance: each creation is logged as `call`,
// which can be made to fail, and answers a new transform from `make` (one reference, taken over).
void install_transform_class(RegistryHooks& hooks, const MfLogPtr& log, const CLSID& clsid, std::string call,
                             std::function<IMFTransform*()> make);

// Every later call of the named function or method answers hr; a success code lets it work again.
void script_failure(CallLog& log, const std::string& call, HRESULT hr);

}  // namespace tavrinel::fakes
