/*
 * Implements Media Foundation events, buffers, samples and the DXGI device manager in plain
 * memory, and hooks the functions that create them. Methods of the COM interfaces first pass
 * through enter, which can answer with a scripted failure before any argument is checked or state
 * changed. Samples hold references to buffers, and buffers count their locks both for themselves
 * and in the shared log. Plain accessors such as contents and time skip enter, so a test can
 * inspect an object without touching the log. The creation hooks hold the log by shared pointer
 * and pass it on to what they make.
 */
#include "fakes/fake_mf_buffers.hpp"

#include <algorithm>

#include "platform/com_ptr.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

// ---- Events ----

FakeMfEvent::FakeMfEvent(MfLogPtr log, MediaEventType type) : FakeMfStore(std::move(log), "IMFMediaEvent"), type_(type) {}

HRESULT STDMETHODCALLTYPE FakeMfEvent::GetType(MediaEventType* type) {
    if (auto hr = enter("GetType")) return *hr;
    if (type == nullptr) return E_POINTER;
    *type = type_;
    return S_OK;
}

// The event has no extended type, so the answer is the null GUID.
HRESULT STDMETHODCALLTYPE FakeMfEvent::GetExtendedType(GUID* type) {
    if (auto hr = enter("GetExtendedType")) return *hr;
    if (type == nullptr) return E_POINTER;
    *type = GUID{};
    return S_OK;
}

// The status written out belongs to the event and is S_OK; the return value tells whether the call
// itself worked.
HRESULT STDMETHODCALLTYPE FakeMfEvent::GetStatus(HRESULT* status) {
    if (auto hr = enter("GetStatus")) return *hr;
    if (status == nullptr) return E_POINTER;
    *status = S_OK;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfEvent::GetValue(PROPVARIANT* value) {
    if (auto hr = enter("GetValue")) return *hr;
    if (value == nullptr) return E_POINTER;
    // The event carries no value, so the caller gets VT_EMPTY.
    PropVariantInit(value);
    return S_OK;
}

// ---- Buffers ----

FakeMfBuffer::FakeMfBuffer(MfLogPtr log, std::vector<std::uint8_t> memory, FakeMfBufferShape shape, IUnknown* texture)
    : log_(std::move(log)), memory_(std::move(memory)), shape_(shape), texture_(texture) {
    // The texture is a raw pointer, so the buffer takes its own reference here and drops it in the
    // destructor.
    if (texture_ != nullptr) texture_->AddRef();
}

FakeMfBuffer::~FakeMfBuffer() {
    if (texture_ != nullptr) texture_->Release();
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    using Kind = FakeMfBufferShape::Kind;
    // The kinds build on one another: Memory offers no 2-D interface, the bounded kinds add
    // IMF2DBuffer2 to IMF2DBuffer, and only Dxgi also offers IMFDXGIBuffer.
    const bool two_d = shape_.kind != Kind::Memory;
    const bool bounded = shape_.kind == Kind::TwoDBounded || shape_.kind == Kind::Dxgi;
    if ((riid == IID_IMF2DBuffer && two_d) || (riid == IID_IMF2DBuffer2 && bounded)) {
        *object = static_cast<IMF2DBuffer2*>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_IMFDXGIBuffer && shape_.kind == Kind::Dxgi) {
        *object = static_cast<IMFDXGIBuffer*>(this);
        AddRef();
        return S_OK;
    }
    return FakeComObject::QueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::Lock(BYTE** data, DWORD* max_length, DWORD* current_length) {
    if (auto hr = log_->enter("IMFMediaBuffer::Lock")) return *hr;
    if (data == nullptr) return E_POINTER;
    // A 2-D buffer would hand out a contiguous copy here; the library never asks for it.
    if (shape_.kind != FakeMfBufferShape::Kind::Memory) return E_NOTIMPL;
    std::lock_guard lock(mutex_);
    // Linear and 2-D locks exclude each other, but locks of the same sort may nest, each needing
    // its own unlock.
    if (two_d_locks_ != 0) return MF_E_INVALIDREQUEST;
    ++locks_;
    // The log's total spans the buffers that share it, and Unlock takes this one off again.
    log_->add_locks(1);
    *data = memory_.data();
    if (max_length != nullptr) *max_length = static_cast<DWORD>(memory_.size());
    if (current_length != nullptr) *current_length = current_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::Unlock() {
    if (auto hr = log_->enter("IMFMediaBuffer::Unlock")) return *hr;
    std::lock_guard lock(mutex_);
    // An unlock without a lock is an error, which also keeps the count from going below zero. A
    // scripted failure returns before this point and leaves the lock in place.
    if (locks_ == 0) return MF_E_INVALIDREQUEST;
    --locks_;
    log_->add_locks(-1);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::GetCurrentLength(DWORD* length) {
    if (auto hr = log_->enter("IMFMediaBuffer::GetCurrentLength")) return *hr;
    if (length == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *length = current_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::SetCurrentLength(DWORD length) {
    if (auto hr = log_->enter("IMFMediaBuffer::SetCurrentLength")) return *hr;
    // The current length says how many bytes are valid and cannot exceed the memory, so contents()
    // stays in bounds.
    if (length > memory_.size()) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    current_ = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::GetMaxLength(DWORD* length) {
    if (auto hr = log_->enter("IMFMediaBuffer::GetMaxLength")) return *hr;
    if (length == nullptr) return E_POINTER;
    *length = static_cast<DWORD>(memory_.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::Lock2D(BYTE** scanline0, LONG* pitch) {
    if (auto hr = log_->enter("IMF2DBuffer::Lock2D")) return *hr;
    if (scanline0 == nullptr || pitch == nullptr) return E_POINTER;
    return lock_2d(scanline0, pitch);
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::Unlock2D() {
    if (auto hr = log_->enter("IMF2DBuffer::Unlock2D")) return *hr;
    std::lock_guard lock(mutex_);
    if (two_d_locks_ == 0) return MF_E_INVALIDREQUEST;
    --two_d_locks_;
    log_->add_locks(-1);
    return S_OK;
}

// This length comes from the shape the test gave and is not worked out from the memory.
HRESULT STDMETHODCALLTYPE FakeMfBuffer::GetContiguousLength(DWORD* length) {
    if (auto hr = log_->enter("IMF2DBuffer::GetContiguousLength")) return *hr;
    if (length == nullptr) return E_POINTER;
    *length = shape_.contiguous_length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::Lock2DSize(MF2DBuffer_LockFlags flags, BYTE** scanline0, LONG* pitch,
                                                   BYTE** start, DWORD* length) {
    if (auto hr = log_->enter("IMF2DBuffer2::Lock2DSize")) return *hr;
    if (scanline0 == nullptr || pitch == nullptr || start == nullptr || length == nullptr) return E_POINTER;
    // Read, write and both are the values 1 to 3, so zero and flags above 3 are refused.
    if (flags < MF2DBuffer_LockFlags_Read || flags > MF2DBuffer_LockFlags_ReadWrite) return E_INVALIDARG;
    // The top row and the start of memory can differ. For four rows of 8 bytes stored bottom-up,
    // top_row is 24 and the pitch -8: scanline0 points at byte 24 and start at byte 0.
    const HRESULT hr = lock_2d(scanline0, pitch);
    if (FAILED(hr)) return hr;
    *start = memory_.data();
    *length = static_cast<DWORD>(memory_.size());
    return S_OK;
}

// The common part of Lock2D and Lock2DSize. It takes the mutex itself, so a caller must not hold
// it, and it leaves the out pointers unset when a linear lock is open.
HRESULT FakeMfBuffer::lock_2d(BYTE** scanline0, LONG* pitch) {
    std::lock_guard lock(mutex_);
    if (locks_ != 0) return MF_E_INVALIDREQUEST;
    ++two_d_locks_;
    log_->add_locks(1);
    *scanline0 = memory_.data() + shape_.top_row;
    *pitch = shape_.pitch;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::GetResource(REFIID riid, LPVOID* object) {
    if (auto hr = log_->enter("IMFDXGIBuffer::GetResource")) return *hr;
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    {
        std::lock_guard lock(mutex_);
        // The texture is not handed out while the memory is locked in either way. The block ends
        // the lock before the texture's QueryInterface is called.
        if (locks_ != 0 || two_d_locks_ != 0) return MF_E_INVALIDREQUEST;
    }
    if (texture_ == nullptr) return E_NOINTERFACE;
    return texture_->QueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE FakeMfBuffer::GetSubresourceIndex(UINT* index) {
    if (auto hr = log_->enter("IMFDXGIBuffer::GetSubresourceIndex")) return *hr;
    if (index == nullptr) return E_POINTER;
    *index = shape_.subresource;
    return S_OK;
}

// Covers only the valid bytes, not the whole capacity. The mutex protects making the span, not
// reading through it, and the span must not outlive the buffer.
std::span<const std::uint8_t> FakeMfBuffer::contents() const {
    std::lock_guard lock(mutex_);
    return {memory_.data(), current_};
}

// ---- Samples ----

FakeMfSample::~FakeMfSample() {
    // Gives back the reference AddBuffer took for each entry, or the creator's reference of a
    // joined buffer.
    for (IMFMediaBuffer* buffer : buffers_) buffer->Release();
}

HRESULT STDMETHODCALLTYPE FakeMfSample::GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) {
    if (auto hr = enter("GetBufferByIndex")) return *hr;
    if (buffer == nullptr) return E_POINTER;
    *buffer = nullptr;
    std::lock_guard lock(mutex_);
    if (index >= buffers_.size()) return E_INVALIDARG;
    // The caller gets a reference of its own, so the buffer survives RemoveAllBuffers.
    buffers_[index]->AddRef();
    *buffer = buffers_[index];
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::GetSampleTime(LONGLONG* time) {
    if (auto hr = enter("GetSampleTime")) return *hr;
    if (time == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    // A time that was not set is an error and not zero, because zero is a valid timestamp.
    if (!time_) return MF_E_NO_SAMPLE_TIMESTAMP;
    *time = *time_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::SetSampleTime(LONGLONG time) {
    if (auto hr = enter("SetSampleTime")) return *hr;
    std::lock_guard lock(mutex_);
    time_ = time;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::GetSampleDuration(LONGLONG* duration) {
    if (auto hr = enter("GetSampleDuration")) return *hr;
    if (duration == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    // As with the time, a duration of zero differs from none.
    if (!duration_) return MF_E_NO_SAMPLE_DURATION;
    *duration = *duration_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::SetSampleDuration(LONGLONG duration) {
    if (auto hr = enter("SetSampleDuration")) return *hr;
    std::lock_guard lock(mutex_);
    duration_ = duration;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::GetBufferCount(DWORD* count) {
    if (auto hr = enter("GetBufferCount")) return *hr;
    if (count == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *count = static_cast<DWORD>(buffers_.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::ConvertToContiguousBuffer(IMFMediaBuffer** buffer) {
    if (auto hr = enter("ConvertToContiguousBuffer")) return *hr;
    if (buffer == nullptr) return E_POINTER;
    *buffer = nullptr;
    std::lock_guard lock(mutex_);
    if (buffers_.empty()) return hresult_of(0x8000FFFFu);  // E_UNEXPECTED
    // A single buffer is returned as it is, without a copy, so writes through it change the
    // sample.
    if (buffers_.size() == 1) {
        buffers_[0]->AddRef();
        *buffer = buffers_[0];
        return S_OK;
    }
    // Several are copied into a new buffer, which replaces them.
    std::vector<std::uint8_t> joined;
    for (IMFMediaBuffer* part : buffers_) {
        BYTE* data = nullptr;
        DWORD length = 0;
        // Parts are joined in order, so valid lengths of 3 and 5 give 8 bytes. A 2-D part refuses
        // Lock, and the sample then keeps its buffers unchanged.
        if (FAILED(part->Lock(&data, nullptr, &length))) return E_FAIL;
        joined.insert(joined.end(), data, data + length);
        part->Unlock();
    }
    const auto length = static_cast<DWORD>(joined.size());
    auto* made = new FakeMfBuffer(log(), std::move(joined));
    // Marks the joined bytes as valid, so that later length queries see them.
    made->SetCurrentLength(length);
    // The old parts are released only once their bytes are copied. The new buffer's first
    // reference becomes the sample's, and the AddRef below is the caller's.
    for (IMFMediaBuffer* part : buffers_) part->Release();
    buffers_.assign(1, made);
    made->AddRef();
    *buffer = made;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::AddBuffer(IMFMediaBuffer* buffer) {
    if (auto hr = enter("AddBuffer")) return *hr;
    if (buffer == nullptr) return E_POINTER;
    // A buffer added twice is listed twice and holds two references, which the release loops
    // match.
    buffer->AddRef();
    std::lock_guard lock(mutex_);
    buffers_.push_back(buffer);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::RemoveAllBuffers() {
    if (auto hr = enter("RemoveAllBuffers")) return *hr;
    std::lock_guard lock(mutex_);
    for (IMFMediaBuffer* buffer : buffers_) buffer->Release();
    buffers_.clear();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMfSample::GetTotalLength(DWORD* length) {
    if (auto hr = enter("GetTotalLength")) return *hr;
    if (length == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    DWORD total = 0;
    for (IMFMediaBuffer* buffer : buffers_) {
        DWORD part = 0;
        if (FAILED(buffer->GetCurrentLength(&part))) return E_FAIL;
        // Adds valid lengths, not capacities: two 16-byte buffers holding 3 and 5 bytes give 8.
        total += part;
    }
    *length = total;
    return S_OK;
}

std::optional<LONGLONG> FakeMfSample::time() const {
    std::lock_guard lock(mutex_);
    return time_;
}

std::optional<LONGLONG> FakeMfSample::duration() const {
    std::lock_guard lock(mutex_);
    return duration_;
}

FakeMfBuffer* FakeMfSample::first_buffer() const {
    std::lock_guard lock(mutex_);
    // Borrowed, with no reference added. The cast is unchecked, while AddBuffer takes any
    // IMFMediaBuffer, so this is only for samples whose first buffer is a FakeMfBuffer.
    return buffers_.empty() ? nullptr : static_cast<FakeMfBuffer*>(buffers_.front());
}

// ---- The DXGI device manager ----

FakeMfDeviceManager::FakeMfDeviceManager(MfLogPtr log, UINT token, std::function<void(IUnknown*)> on_reset)
    : log_(std::move(log)), token_(token), on_reset_(std::move(on_reset)) {}

FakeMfDeviceManager::~FakeMfDeviceManager() {
    if (device_ != nullptr) device_->Release();
}

HRESULT STDMETHODCALLTYPE FakeMfDeviceManager::ResetDevice(IUnknown* device, UINT token) {
    if (auto hr = log_->enter("IMFDXGIDeviceManager::ResetDevice")) return *hr;
    // The token must be the one handed out when this manager was created.
    if (device == nullptr || token != token_) return E_INVALIDARG;
    // The new reference is taken before the old one is released, so resetting to the same device
    // cannot destroy it in between.
    device->AddRef();
    {
        std::lock_guard lock(mutex_);
        if (device_ != nullptr) device_->Release();
        device_ = device;
    }
    // Called after the lock is released, so the callback may ask for device() without deadlocking.
    if (on_reset_) on_reset_(device);
    return S_OK;
}

IUnknown* FakeMfDeviceManager::device() const {
    std::lock_guard lock(mutex_);
    // Returned without a new reference; it is valid while the manager keeps this device.
    return device_;
}

HRESULT fill_sample(IMFSample& sample, std::span<const std::uint8_t> bytes) {
    IMFMediaBuffer* buffer = nullptr;
    // Only the first buffer is filled. Success here means a reference was taken, which the Release
    // at the end gives back on success and failure alike.
    if (FAILED(sample.GetBufferByIndex(0, &buffer)) || buffer == nullptr) return E_INVALIDARG;
    BYTE* data = nullptr;
    DWORD max_length = 0;
    HRESULT hr = buffer->Lock(&data, &max_length, nullptr);
    if (SUCCEEDED(hr)) {
        const bool fits = max_length >= bytes.size();
        if (fits) std::copy(bytes.begin(), bytes.end(), data);
        buffer->Unlock();
        // Twenty bytes for a 16-byte buffer give MF_E_BUFFERTOOSMALL, with the old bytes and
        // length left as they were.
        hr = fits ? buffer->SetCurrentLength(static_cast<DWORD>(bytes.size())) : MF_E_BUFFERTOOSMALL;
    }
    buffer->Release();
    return hr;
}

// ---- Enumeration and creation functions ----

void hand_out_activates(const std::vector<IMFActivate*>& activates, IMFActivate*** array, UINT32* count) {
    *array = nullptr;
    *count = 0;
    // An empty list leaves a null array and a zero count, so there is nothing for the caller to
    // free.
    if (activates.empty()) return;
    *array = static_cast<IMFActivate**>(CoTaskMemAlloc(activates.size() * sizeof(IMFActivate*)));
    // Copies the pointers without AddRef, so the references held in the vector pass to the caller,
    // who also frees the array with CoTaskMemFree.
    std::copy(activates.begin(), activates.end(), *array);
    *count = static_cast<UINT32>(activates.size());
}

// Kept apart so that attributes can be installed alone; install_mf_objects calls it as well. The
// requested initial size is ignored.
void install_mf_attributes(RegistryHooks& hooks, const MfLogPtr& log) {
    hooks.set<&platform::win32::Registry::mf_create_attributes>([log](IMFAttributes** attributes, UINT32) -> HRESULT {
        if (auto hr = log->enter("MFCreateAttributes")) return *hr;
        if (attributes == nullptr) return E_POINTER;
        *attributes = new FakeMfAttributes(log);
        return S_OK;
    });
}

void install_mf_objects(RegistryHooks& hooks, const MfLogPtr& log) {
    using platform::win32::Registry;
    hooks.set<&Registry::mf_startup>([log](ULONG version, DWORD) -> HRESULT {
        if (auto hr = log->enter("MFStartup")) return *hr;
        // Only a version older than MF_VERSION is refused; an equal or higher one starts.
        return version < MF_VERSION ? E_INVALIDARG : S_OK;
    });
    install_mf_attributes(hooks, log);
    hooks.set<&Registry::mf_create_media_type>([log](IMFMediaType** type) -> HRESULT {
        if (auto hr = log->enter("MFCreateMediaType")) return *hr;
        if (type == nullptr) return E_POINTER;
        *type = new FakeMfMediaType(log);
        return S_OK;
    });
    hooks.set<&Registry::mf_create_sample>([log](IMFSample** sample) -> HRESULT {
        if (auto hr = log->enter("MFCreateSample")) return *hr;
        if (sample == nullptr) return E_POINTER;
        *sample = new FakeMfSample(log);
        return S_OK;
    });
    // The vector gives the buffer its full capacity at once, filled with zeros.
    hooks.set<&Registry::mf_create_memory_buffer>([log](DWORD max_length, IMFMediaBuffer** buffer) -> HRESULT {
        if (auto hr = log->enter("MFCreateMemoryBuffer")) return *hr;
        if (buffer == nullptr) return E_POINTER;
        *buffer = new FakeMfBuffer(log, std::vector<std::uint8_t>(max_length));
        return S_OK;
    });
    // The same token goes to the caller and into the manager, which lets ResetDevice compare them.
    hooks.set<&Registry::mf_create_dxgi_device_manager>([log](UINT* token, IMFDXGIDeviceManager** manager) -> HRESULT {
        if (auto hr = log->enter("MFCreateDXGIDeviceManager")) return *hr;
        if (token == nullptr || manager == nullptr) return E_POINTER;
        *token = log->next_token();
        *manager = new FakeMfDeviceManager(log, *token);
        return S_OK;
    });
}

void install_transform_class(RegistryHooks& hooks, const MfLogPtr& log, const CLSID& clsid, std::string call,
                             std::function<IMFTransform*()> make) {
    hooks.add_class(clsid, [log, call = std::move(call), make = std::move(make)](REFIID riid, void** object) -> HRESULT {
        if (auto hr = log->enter(call)) return *hr;
        // Each creation calls make again and adopts the reference it returns. QueryInterface adds
        // the caller's, and the ComPtr then drops its own, so a refused interface destroys the
        // transform.
        auto transform = platform::ComPtr<IMFTransform>::adopt(make());
        return transform->QueryInterface(riid, object);
    });
}

void script_failure(CallLog& log, const std::string& call, HRESULT hr) {
    // A success code such as S_OK withdraws the scripted failure, so the call answers normally
    // again.
    if (SUCCEEDED(hr)) {
        log.clear_failure(call);
    } else {
        log.fail(call, hr);
    }
}

}  // namespace tavrinel::fakes
