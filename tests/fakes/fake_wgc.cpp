/*
 * Simulates Windows' window capture: hooked activation factories make items and frame pools, a
 * pool makes its session, and present() plays the system by painting a window's image into a free
 * buffer of every started pool bound to that window. TryGetNextFrame hands the image out as a
 * frame, and closing or releasing the frame frees the buffer again. The capture objects share one
 * State under one mutex, while a pool and its session also share a PoolState. State::enter may
 * take that mutex itself, so methods call it before they lock. Threads started here are kept in
 * State and joined by settle().
 */
#include "fakes/fake_wgc.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "fakes/call_log.hpp"
#include "fakes/fake_com_object.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using namespace platform::decl;
using platform::ComPtr;
using platform::win32::Registry;

namespace {

// A Windows Runtime object that was closed answers RO_E_CLOSED (IClosable.Close); a method called in
// a state that does not allow it E_ILLEGAL_METHOD_CALL, a second Completed handler
// E_ILLEGAL_DELEGATE_ASSIGNMENT (IAsyncOperation.Completed, IAsyncOperation.GetResults).
constexpr HRESULT kClosed = hresult_of(0x80000013u);                    // RO_E_CLOSED
constexpr HRESULT kIllegalMethodCall = hresult_of(0x8000000Eu);         // E_ILLEGAL_METHOD_CALL
constexpr HRESULT kIllegalDelegateAssignment = hresult_of(0x80000018u);  // E_ILLEGAL_DELEGATE_ASSIGNMENT
// Long enough for a caller to normally receive an operation still in progress. The exact timing
// does not matter for correctness, because put_Completed handles both orders.
constexpr auto kLaterCompletion = std::chrono::milliseconds(20);
// The module of the capture classes (wine's dlls/graphicscapture, as Windows' own).
constexpr char16_t kGraphicsCaptureModule[] = u"graphicscapture.dll";

// One texture of a pool; busy while an image waits in it or a frame holds it.
struct Buffer {
    // Surfaces hold their own reference to the texture, so it can outlive both the buffer and the
    // pool.
    ComPtr<ID3D11Texture2D> texture;
    // Guarded by State::mutex. present() sets it; a returned frame or Recreate clears it. While it
    // is set, present() does not paint into this buffer.
    bool busy = false;
};

// The buffer is shared rather than borrowed, so a frame keeps it after Recreate has replaced the
// pool's list. The content size is stored apart from the texture's: a window grown to 300x200
// still lands in a 200x100 texture until the pool is recreated.
struct WaitingImage {
    std::shared_ptr<Buffer> buffer;
    SizeInt32 content{};
};

// Shared by a FakePool and its FakeSession, so either may be released first. Once the pool is
// published in State::pools, access is under State::mutex.
struct PoolState {
    // Null until CreateCaptureSession binds the pool to an item's window; present() passes the
    // pool over until then.
    HWND window = nullptr;
    ComPtr<ID3D11Device> device;
    SizeInt32 size{};
    std::vector<std::shared_ptr<Buffer>> buffers;
    std::deque<WaitingImage> waiting;
    bool closed = false;
    // Stays true after the session has closed, unlike session_alive, so a pool accepts one session
    // in its whole life.
    bool has_session = false;
    bool session_alive = false;
    bool started = false;
    bool cursor = true;
    bool border_required = true;
};

struct Window {
    SizeInt32 size{};
    DWORD affinity = 0;
    // A destroyed window keeps its map entry, so items made earlier can still look it up and
    // answer that they are closed.
    bool destroyed = false;
};

// A subscription to an item's Closed event.
struct ClosedSubscription {
    // Used only as an identity to compare, not dereferenced. The item's destructor removes its
    // subscriptions, so a later item at the same address does not inherit them.
    const void* item = nullptr;
    HWND window = nullptr;
    std::int64_t token = 0;
    ComPtr<IItemClosedHandler> handler;
};

}  // namespace

struct FakeWindowCapture::State {
    mutable std::mutex mutex;
    CallLog log;
    std::map<HWND, Window> windows;
    // The first handle is 0x1000 and the next 0x1010, so handles are distinct and not null.
    std::uintptr_t next_window = 0x1000;
    bool supported = true;
    Access access = Access::Allowed;
    bool borderless_allowed = false;
    // Weak, so this list does not keep a pool's textures alive. Expired entries stay in the list
    // and are skipped by present().
    std::vector<std::weak_ptr<PoolState>> pools;
    // The latest pool created; the size, cursor and border queries report on this one alone.
    std::weak_ptr<PoolState> last_pool;
    // Counts objects not yet destroyed: closing a pool does not lower it, releasing the last
    // reference does. live_sessions works the same way for sessions.
    int live_pools = 0;
    int live_sessions = 0;
    int dropped = 0;
    int open_handles = 0;
    // Holds the threads of delayed access answers and of Closed events. They must be joined before
    // the vector goes, because destroying a joinable std::thread terminates the program.
    std::vector<std::thread> completers;
    std::vector<ClosedSubscription> closed_handlers;
    // Starts at 1, so a zero-initialised token matches no subscription.
    std::int64_t next_token = 1;

    int unloaded_calls = 0;

    // Every object of the fake is code of the capture classes' module: a call after no apartment
    // holds the module any more would run freed code on Windows. It is counted and refused.
    std::optional<HRESULT> enter(const std::string& call) {
        // Checked before logging, so a call refused here raises unloaded_calls but does not show
        // up in calls(). The mutex is not recursive: a caller already holding it would deadlock on
        // this path.
        if (!platform::win32::module_loaded(kGraphicsCaptureModule)) {
            std::lock_guard lock(mutex);
            ++unloaded_calls;
            return E_UNEXPECTED;
        }
        return log.enter(call);
    }
};

namespace {

using State = FakeWindowCapture::State;
using Access = FakeWindowCapture::Access;

// The pointer must already be cast to the interface named by iid. With several base classes each
// interface lies at its own address, and a void pointer can no longer be adjusted.
struct Offer {
    const IID* iid;
    void* pointer;
};

// Answers the first offered interface whose ID is asked for, adding a reference through `self`.
HRESULT answer(IUnknown* self, REFIID riid, void** object, std::initializer_list<Offer> offers) {
    if (object == nullptr) return E_POINTER;
    for (const Offer& offer : offers) {
        if (*offer.iid == riid) {
            *object = offer.pointer;
            // The interfaces of one object share a single reference count, so it does not matter
            // that the reference is added through self and not through the pointer handed out.
            self->AddRef();
            return S_OK;
        }
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A class with several interface bases inherits AddRef and Release from each; these overrides send
// them all to the one count in FakeComObject. answers() can refuse everything because the classes
// using this macro override QueryInterface themselves.
#define TAV_FAKE_REFERENCES(Primary)                                                          \
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<Primary>::AddRef(); }   \
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<Primary>::Release(); } \
    bool answers(REFIID) const override { return false; }

// Gives the IInspectable methods neutral answers: no interface IDs, a null HSTRING, which is the
// empty string, and base trust. None of them is logged or can be made to fail.
#define TAV_FAKE_INSPECTABLE                                                          \
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {           \
        *count = 0;                                                                   \
        *iids = nullptr;                                                              \
        return S_OK;                                                                  \
    }                                                                                 \
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {          \
        *name = nullptr;                                                              \
        return S_OK;                                                                  \
    }                                                                                 \
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {            \
        *level = BaseTrust;                                                           \
        return S_OK;                                                                  \
    }

// Fills the whole texture with one marker colour, so code that reads a frame's texture after
// giving the frame back gets the marker and not the old image. The width is widened to size_t
// before multiplying, so the product is not computed in 32 bits.
void scribble(ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    FakeDesktop::paint(texture, std::vector<std::uint32_t>(std::size_t{desc.Width} * desc.Height,
                                                           FakeWindowCapture::kScribble));
}

// Makes the pool's buffers on its device; the first failure's code.
HRESULT make_buffers(PoolState& pool, std::int32_t count) {
    // Collected in a local list and moved into the pool only when all textures exist, so a failure
    // partway frees the new ones and leaves the pool's previous list in place.
    std::vector<std::shared_ptr<Buffer>> buffers;
    D3D11_TEXTURE2D_DESC desc{};
    // The caller must have set the pool's device and a positive size; valid_pool_request
    // guarantees the size, so these casts cannot turn a negative number into a huge one.
    desc.Width = static_cast<UINT>(pool.size.Width);
    desc.Height = static_cast<UINT>(pool.size.Height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    for (std::int32_t i = 0; i < count; ++i) {
        auto buffer = std::make_shared<Buffer>();
        const HRESULT hr = pool.device->CreateTexture2D(&desc, nullptr, buffer->texture.put());
        if (FAILED(hr)) return hr;
        buffers.push_back(std::move(buffer));
    }
    pool.buffers = std::move(buffers);
    return S_OK;
}

// Accepts only the pixel format that make_buffers creates. A zero or negative count or side is
// refused, so a pool that exists was asked for at least one buffer of at least 1x1.
bool valid_pool_request(IDirect3DDevice* device, DirectXPixelFormat format, std::int32_t buffers, SizeInt32 size) {
    return device != nullptr && format == DirectXPixelFormat::B8G8R8A8UIntNormalized && buffers > 0 &&
           size.Width > 0 && size.Height > 0;
}

// The Direct3D 11 device behind a Windows Runtime device.
ComPtr<ID3D11Device> d3d_device_of(IDirect3DDevice* device) {
    // retain takes a reference of its own, so the temporary pointer can release it without
    // touching the caller's.
    ComPtr<IDirect3DDxgiInterfaceAccess> access =
        ComPtr<IDirect3DDevice>::retain(device).query<IDirect3DDxgiInterfaceAccess>(IID_IDirect3DDxgiInterfaceAccess);
    ComPtr<ID3D11Device> d3d;
    // A missing interface and a failed call both end in an empty pointer, which the callers turn
    // into E_INVALIDARG. A device that was closed takes this path too: its GetInterface answers
    // kClosed, but pool creation reports E_INVALIDARG.
    if (!access || FAILED(access->GetInterface(IID_ID3D11Device, d3d.put_void()))) d3d.reset();
    return d3d;
}

// Wraps a Direct3D 11 device as a Windows Runtime one. It has no State and logs nothing, and its
// methods keep working after the capture module is unloaded, since they do not pass through
// State::enter.
class FakeWinrtDevice final : public FakeComObject<IDirect3DDevice>,
                              public IDirect3DDxgiInterfaceAccess,
                              public IClosable {
public:
    explicit FakeWinrtDevice(ComPtr<ID3D11Device> device) : device_(std::move(device)) {}
    TAV_FAKE_REFERENCES(IDirect3DDevice)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(static_cast<IDirect3DDevice*>(this), riid, object,
                      {{&IID_IUnknown, static_cast<IDirect3DDevice*>(this)},
                       {&IID_IInspectable, static_cast<IDirect3DDevice*>(this)},
                       {&IID_IDirect3DDevice, static_cast<IDirect3DDevice*>(this)},
                       {&IID_IDirect3DDxgiInterfaceAccess, static_cast<IDirect3DDxgiInterfaceAccess*>(this)},
                       {&IID_IClosable, static_cast<IClosable*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE Trim() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetInterface(REFIID riid, void** object) override {
        if (!device_) return kClosed;
        return device_->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Drops only the wrapper's reference; pools that already took the device out keep their
        // own.
        device_.reset();
        return S_OK;
    }

private:
    ComPtr<ID3D11Device> device_;
};

// Holds the texture directly and not the frame, so it stays usable after the frame is closed,
// though its pixels are then the marker colour.
class FakeSurface final : public FakeComObject<IDirect3DSurface>, public IDirect3DDxgiInterfaceAccess {
public:
    FakeSurface(std::shared_ptr<State> state, ComPtr<ID3D11Texture2D> texture)
        : state_(std::move(state)), texture_(std::move(texture)) {}
    TAV_FAKE_REFERENCES(IDirect3DSurface)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(static_cast<IDirect3DSurface*>(this), riid, object,
                      {{&IID_IUnknown, static_cast<IDirect3DSurface*>(this)},
                       {&IID_IInspectable, static_cast<IDirect3DSurface*>(this)},
                       {&IID_IDirect3DSurface, static_cast<IDirect3DSurface*>(this)},
                       {&IID_IDirect3DDxgiInterfaceAccess, static_cast<IDirect3DDxgiInterfaceAccess*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE get_Description(Direct3DSurfaceDescription* description) override {
        D3D11_TEXTURE2D_DESC desc{};
        // Reports the texture's own size, which is the pool's size when the buffer was made and
        // not the window's content size.
        texture_->GetDesc(&desc);
        *description = {static_cast<std::int32_t>(desc.Width), static_cast<std::int32_t>(desc.Height),
                        DirectXPixelFormat::B8G8R8A8UIntNormalized, {1, 0}};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInterface(REFIID riid, void** object) override {
        if (auto hr = state_->enter("IDirect3DDxgiInterfaceAccess::GetInterface")) return *hr;
        return texture_->QueryInterface(riid, object);
    }

private:
    std::shared_ptr<State> state_;
    ComPtr<ID3D11Texture2D> texture_;
};

// Owns one waiting image and through it a busy buffer. Holding frames therefore uses up the pool:
// with two buffers and two open frames, the next present() is counted as dropped.
class FakeFrame final : public FakeComObject<IDirect3D11CaptureFrame>, public IClosable {
public:
    FakeFrame(std::shared_ptr<State> state, WaitingImage image) : state_(std::move(state)), image_(std::move(image)) {}
    TAV_FAKE_REFERENCES(IDirect3D11CaptureFrame)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(static_cast<IDirect3D11CaptureFrame*>(this), riid, object,
                      {{&IID_IUnknown, static_cast<IDirect3D11CaptureFrame*>(this)},
                       {&IID_IInspectable, static_cast<IDirect3D11CaptureFrame*>(this)},
                       {&IID_IDirect3D11CaptureFrame, static_cast<IDirect3D11CaptureFrame*>(this)},
                       {&IID_IClosable, static_cast<IClosable*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** value) override {
        if (auto hr = state_->enter("IDirect3D11CaptureFrame::get_Surface")) return *hr;
        if (value == nullptr) return E_POINTER;
        // The buffer is empty once the frame was closed. get_ContentSize still answers then,
        // because closing leaves the content size alone.
        if (!image_.buffer) return kClosed;
        *value = new FakeSurface(state_, image_.buffer->texture);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(std::int64_t* value) override {
        *value = 0;
        return S_OK;
    }
    // The window's size when the image was taken, which may differ from the surface's
    // (Direct3D11CaptureFrame.ContentSize; the frame pool must be recreated to follow it).
    HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* value) override {
        if (auto hr = state_->enter("IDirect3D11CaptureFrame::get_ContentSize")) return *hr;
        *value = image_.content;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Shared with the destructor; whichever comes second finds no buffer and does nothing, so
        // a frame may be closed and then released, or just released.
        give_back();
        return S_OK;
    }

private:
    ~FakeFrame() override { give_back(); }
    void give_back() {
        // Held across both the busy flag and the repaint. present() takes the same mutex, so it
        // cannot pick the buffer and paint a new image that the marker would then overwrite.
        std::lock_guard lock(state_->mutex);
        if (!image_.buffer) return;
        image_.buffer->busy = false;
        scribble(image_.buffer->texture.get());
        image_.buffer.reset();
    }

    std::shared_ptr<State> state_;
    WaitingImage image_;
};

// Keeps no state of its own: the flags it sets live in the shared PoolState, where present() and
// the query methods read them.
class FakeSession final : public FakeComObject<IGraphicsCaptureSession>,
                          public IGraphicsCaptureSession2,
                          public IGraphicsCaptureSession3,
                          public IClosable {
public:
    FakeSession(std::shared_ptr<State> state, std::shared_ptr<PoolState> pool)
        : state_(std::move(state)), pool_(std::move(pool)) {
        // The constructor locks, so a session must be created without holding the mutex.
        std::lock_guard lock(state_->mutex);
        pool_->has_session = pool_->session_alive = true;
        ++state_->live_sessions;
    }
    TAV_FAKE_REFERENCES(IGraphicsCaptureSession)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(static_cast<IGraphicsCaptureSession*>(this), riid, object,
                      {{&IID_IUnknown, static_cast<IGraphicsCaptureSession*>(this)},
                       {&IID_IInspectable, static_cast<IGraphicsCaptureSession*>(this)},
                       {&IID_IGraphicsCaptureSession, static_cast<IGraphicsCaptureSession*>(this)},
                       {&IID_IGraphicsCaptureSession2, static_cast<IGraphicsCaptureSession2*>(this)},
                       {&IID_IGraphicsCaptureSession3, static_cast<IGraphicsCaptureSession3*>(this)},
                       {&IID_IClosable, static_cast<IClosable*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE StartCapture() override {
        // The documentation says nothing of a second start: it is refused here, so the library
        // never relies on one.
        if (auto hr = state_->enter("IGraphicsCaptureSession::StartCapture")) return *hr;
        std::lock_guard lock(state_->mutex);
        // A closed session is reported as closed even if it had been started. Once started is set
        // it stays set, so a pool can be started once.
        if (!pool_->session_alive) return kClosed;
        if (pool_->started) return kIllegalMethodCall;
        pool_->started = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) override {
        std::lock_guard lock(state_->mutex);
        *value = pool_->cursor ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) override {
        if (auto hr = state_->enter("IGraphicsCaptureSession2::put_IsCursorCaptureEnabled")) return *hr;
        std::lock_guard lock(state_->mutex);
        pool_->cursor = value != 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) override {
        if (auto hr = state_->enter("IGraphicsCaptureSession3::get_IsBorderRequired")) return *hr;
        std::lock_guard lock(state_->mutex);
        *value = pool_->border_required ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) override {
        if (auto hr = state_->enter("IGraphicsCaptureSession3::put_IsBorderRequired")) return *hr;
        std::lock_guard lock(state_->mutex);
        // Without borderless access the system keeps its border (GraphicsCaptureSession.IsBorderRequired:
        // switching it off needs GraphicsCaptureAccess.RequestAccessAsync(Borderless) first).
        if (value != 0 || state_->borderless_allowed) pool_->border_required = value != 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        std::lock_guard lock(state_->mutex);
        // Stops new images from reaching the pool; images already waiting can still be taken.
        pool_->session_alive = false;
        return S_OK;
    }

private:
    ~FakeSession() override {
        std::lock_guard lock(state_->mutex);
        // Releasing the session without Close ends the capture in the same way. The PoolState is
        // still valid here because the session shares ownership of it.
        pool_->session_alive = false;
        --state_->live_sessions;
    }
    std::shared_ptr<State> state_;
    std::shared_ptr<PoolState> pool_;
};

// Names a window by its handle and looks it up on each size request, so a resize is seen at once
// by items made before it.
class FakeItem final : public FakeComObject<IGraphicsCaptureItem> {
public:
    FakeItem(std::shared_ptr<State> state, HWND window) : state_(std::move(state)), window_(window) {}
    TAV_FAKE_REFERENCES(IGraphicsCaptureItem)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(this, riid, object,
                      {{&IID_IUnknown, this}, {&IID_IInspectable, this}, {&IID_IGraphicsCaptureItem, this}});
    }
    HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) override {
        *value = nullptr;
        return S_OK;
    }
    // The window's current size (GraphicsCaptureItem.Size); a closed item answers RO_E_CLOSED.
    HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* value) override {
        if (auto hr = state_->enter("IGraphicsCaptureItem::get_Size")) return *hr;
        std::lock_guard lock(state_->mutex);
        const Window& window = state_->windows.at(window_);
        if (window.destroyed) return kClosed;
        *value = window.size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_Closed(IItemClosedHandler* handler, EventRegistrationToken* token) override {
        if (auto hr = state_->enter("IGraphicsCaptureItem::add_Closed")) return *hr;
        if (handler == nullptr || token == nullptr) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        // Taken under the mutex from one counter for all items, so no two subscriptions share a
        // token.
        token->value = state_->next_token++;
        state_->closed_handlers.push_back(
            ClosedSubscription{this, window_, token->value, ComPtr<IItemClosedHandler>::retain(handler)});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) override {
        if (auto hr = state_->enter("IGraphicsCaptureItem::remove_Closed")) return *hr;
        // Both item and token must match, so a token from another item removes nothing. An unknown
        // token still returns S_OK.
        drop_handlers([&](const ClosedSubscription& s) { return s.item == this && s.token == token.value; });
        return S_OK;
    }

    HWND window() const { return window_; }

private:
    // An item that goes takes its subscriptions with it.
    ~FakeItem() override {
        drop_handlers([&](const ClosedSubscription& s) { return s.item == this; });
    }
    template <class Match>
    void drop_handlers(Match match) {
        // Declared before the lock guard, hence destroyed after it. Releasing a handler may run
        // its destructor, and if that called back into this fake while the mutex was held it would
        // deadlock.
        std::vector<ClosedSubscription> dropped;  // released outside the lock
        std::lock_guard lock(state_->mutex);
        auto& all = state_->closed_handlers;
        for (auto it = all.begin(); it != all.end();) {
            if (match(*it)) {
                dropped.push_back(std::move(*it));
                // erase returns the element after the removed one, so the iterator is advanced
                // only in the other branch; advancing in both would skip an entry.
                it = all.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::shared_ptr<State> state_;
    HWND window_;
};

// Its lifetime is counted separately from the PoolState, which the session may keep alive after
// the pool object has gone.
class FakePool final : public FakeComObject<IDirect3D11CaptureFramePool>, public IClosable {
public:
    FakePool(std::shared_ptr<State> state, std::shared_ptr<PoolState> pool)
        : state_(std::move(state)), pool_(std::move(pool)) {
        std::lock_guard lock(state_->mutex);
        ++state_->live_pools;
    }
    TAV_FAKE_REFERENCES(IDirect3D11CaptureFramePool)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(static_cast<IDirect3D11CaptureFramePool*>(this), riid, object,
                      {{&IID_IUnknown, static_cast<IDirect3D11CaptureFramePool*>(this)},
                       {&IID_IInspectable, static_cast<IDirect3D11CaptureFramePool*>(this)},
                       {&IID_IDirect3D11CaptureFramePool, static_cast<IDirect3D11CaptureFramePool*>(this)},
                       {&IID_IClosable, static_cast<IClosable*>(this)}});
    }
    // New buffers of the new size; images waiting in the old ones are dropped, frames the caller
    // holds keep theirs (Direct3D11CaptureFramePool.Recreate).
    HRESULT STDMETHODCALLTYPE Recreate(IDirect3DDevice* device, DirectXPixelFormat format, std::int32_t buffers,
                                       SizeInt32 size) override {
        if (auto hr = state_->enter("IDirect3D11CaptureFramePool::Recreate")) return *hr;
        if (!valid_pool_request(device, format, buffers, size)) return E_INVALIDARG;
        ComPtr<ID3D11Device> d3d = d3d_device_of(device);
        if (!d3d) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        if (pool_->closed) return kClosed;
        // Frees the buffers of waiting images only. A buffer held by a frame stays busy, and the
        // frame's share keeps it alive once the pool's list is replaced.
        for (WaitingImage& waiting : pool_->waiting) waiting.buffer->busy = false;
        pool_->waiting.clear();
        // Device and size must be set before make_buffers, which reads both from the pool.
        pool_->device = std::move(d3d);
        pool_->size = size;
        return make_buffers(*pool_, buffers);
    }
    // The oldest waiting frame, or success with none (Direct3D11CaptureFramePool.TryGetNextFrame
    // returns null when no frame waits).
    HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** frame) override {
        if (auto hr = state_->enter("IDirect3D11CaptureFramePool::TryGetNextFrame")) return *hr;
        if (frame == nullptr) return E_POINTER;
        *frame = nullptr;
        std::lock_guard lock(state_->mutex);
        if (pool_->closed) return kClosed;
        if (pool_->waiting.empty()) return S_OK;
        // The image moves on with its buffer still marked busy; the buffer becomes free when the
        // frame is closed or released. The frame can be made under the lock because its
        // constructor does not take the mutex.
        WaitingImage image = std::move(pool_->waiting.front());
        pool_->waiting.pop_front();
        *frame = new FakeFrame(state_, std::move(image));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_FrameArrived(IFrameArrivedHandler*, EventRegistrationToken* token) override {
        // The handler is not stored and so is never called; frames are obtained by asking
        // TryGetNextFrame. The token is a fixed number for the same reason.
        token->value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item,
                                                   IGraphicsCaptureSession** session) override {
        if (auto hr = state_->enter("IDirect3D11CaptureFramePool::CreateCaptureSession")) return *hr;
        if (item == nullptr || session == nullptr) return E_INVALIDARG;
        *session = nullptr;
        {
            // The scope ends before the session is made, because FakeSession's constructor takes
            // this mutex.
            std::lock_guard lock(state_->mutex);
            if (pool_->closed) return kClosed;
            if (pool_->has_session) return kIllegalMethodCall;  // undocumented: refused here
            // The cast requires an item made by CreateForWindow here; an IGraphicsCaptureItem of
            // another class would be read as the wrong type. From this point present() can match
            // the pool to the window.
            pool_->window = static_cast<FakeItem*>(item)->window();
        }
        *session = new FakeSession(state_, pool_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DispatcherQueue(IInspectable** queue) override {
        *queue = nullptr;  // a free-threaded pool has none
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // A scripted failure returns before anything changes, so the pool stays open.
        if (auto hr = state_->enter("IClosable::Close (frame pool)")) return *hr;
        std::lock_guard lock(state_->mutex);
        // Later calls to Recreate, TryGetNextFrame and CreateCaptureSession answer kClosed. Frames
        // already handed out keep their buffers.
        pool_->closed = true;
        pool_->waiting.clear();
        return S_OK;
    }

private:
    ~FakePool() override {
        std::lock_guard lock(state_->mutex);
        // Marked closed because the session may still hold the PoolState, and present() would
        // otherwise go on painting into a pool nobody can read from.
        pool_->closed = true;
        pool_->waiting.clear();
        --state_->live_pools;
    }
    std::shared_ptr<State> state_;
    std::shared_ptr<PoolState> pool_;
};

// Entry point for pools. Its CreateFreeThreaded prepares the PoolState completely before any other
// code can see it.
class FakePoolStatics final : public FakeComObject<IDirect3D11CaptureFramePoolStatics2> {
public:
    explicit FakePoolStatics(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TAV_FAKE_REFERENCES(IDirect3D11CaptureFramePoolStatics2)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(this, riid, object,
                      {{&IID_IUnknown, this},
                       {&IID_IInspectable, this},
                       {&IID_IAgileObject, this},
                       {&IID_IDirect3D11CaptureFramePoolStatics2, this}});
    }
    HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat format,
                                                 std::int32_t buffers, SizeInt32 size,
                                                 IDirect3D11CaptureFramePool** pool) override {
        if (auto hr = state_->enter("IDirect3D11CaptureFramePoolStatics2::CreateFreeThreaded")) return *hr;
        if (pool == nullptr) return E_POINTER;
        *pool = nullptr;
        if (!valid_pool_request(device, format, buffers, size)) return E_INVALIDARG;
        auto made = std::make_shared<PoolState>();
        made->device = d3d_device_of(device);
        if (!made->device) return E_INVALIDARG;
        made->size = size;
        // Made before the pool is published and without the lock, since no other thread can reach
        // it yet. A failure here leaves no entry in pools and does not change last_pool.
        if (const HRESULT hr = make_buffers(*made, buffers); FAILED(hr)) return hr;
        {
            // Released before the FakePool is made, because its constructor takes the same mutex.
            std::lock_guard lock(state_->mutex);
            state_->pools.push_back(made);
            state_->last_pool = made;
        }
        *pool = new FakePool(state_, made);
        return S_OK;
    }

private:
    std::shared_ptr<State> state_;
};

class FakeItemInterop final : public FakeComObject<IGraphicsCaptureItemInterop> {
public:
    explicit FakeItemInterop(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TAV_FAKE_REFERENCES(IGraphicsCaptureItemInterop)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(this, riid, object,
                      {{&IID_IUnknown, this}, {&IID_IAgileObject, this}, {&IID_IGraphicsCaptureItemInterop, this}});
    }
    // An item for a window that does not exist (or no longer does) fails with E_INVALIDARG
    // (IGraphicsCaptureItemInterop::CreateForWindow).
    HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** item) override {
        if (auto hr = state_->enter("IGraphicsCaptureItemInterop::CreateForWindow")) return *hr;
        if (item == nullptr) return E_POINTER;
        *item = nullptr;
        {
            std::lock_guard lock(state_->mutex);
            const auto found = state_->windows.find(window);
            // A destroyed window still has a map entry, so both conditions are needed to treat it
            // like an unknown handle.
            if (found == state_->windows.end() || found->second.destroyed) return E_INVALIDARG;
        }
        auto* made = new FakeItem(state_, window);
        const HRESULT hr = made->QueryInterface(iid, item);
        // Drops the creator's reference. After a successful QueryInterface the caller's is the one
        // left; after E_NOINTERFACE this release destroys the item.
        made->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR, REFIID, void** item) override {
        *item = nullptr;
        return E_NOTIMPL;
    }

private:
    std::shared_ptr<State> state_;
};

class FakeSessionStatics final : public FakeComObject<IGraphicsCaptureSessionStatics> {
public:
    explicit FakeSessionStatics(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TAV_FAKE_REFERENCES(IGraphicsCaptureSessionStatics)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(this, riid, object,
                      {{&IID_IUnknown, this},
                       {&IID_IInspectable, this},
                       {&IID_IAgileObject, this},
                       {&IID_IGraphicsCaptureSessionStatics, this}});
    }
    HRESULT STDMETHODCALLTYPE IsSupported(boolean* supported) override {
        if (auto hr = state_->enter("IGraphicsCaptureSessionStatics::IsSupported")) return *hr;
        std::lock_guard lock(state_->mutex);
        *supported = state_->supported ? 1 : 0;
        return S_OK;
    }

private:
    std::shared_ptr<State> state_;
};

// Models one access request that ends once, by completion, error or cancellation. Its own mutex
// guards status and handler, and the State mutex guards the granted permission; complete() takes
// them one after the other, never nested, so no lock order has to be kept.
class FakeAccessOperation final : public FakeComObject<IAccessStatusOperation>, public IAsyncInfo {
public:
    explicit FakeAccessOperation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TAV_FAKE_REFERENCES(IAccessStatusOperation)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(static_cast<IAccessStatusOperation*>(this), riid, object,
                      {{&IID_IUnknown, static_cast<IAccessStatusOperation*>(this)},
                       {&IID_IInspectable, static_cast<IAccessStatusOperation*>(this)},
                       {&IID_IAccessStatusOperation, static_cast<IAccessStatusOperation*>(this)},
                       {&IID_IAsyncInfo, static_cast<IAsyncInfo*>(this)}});
    }

    // Ends the operation and calls the handler, if one is set, outside the lock.
    void complete(AsyncStatus status, AppCapabilityAccessStatus result, HRESULT error) {
        ComPtr<IAccessStatusCompletedHandler> handler;
        {
            std::lock_guard lock(mutex_);
            // The first ending wins. If Cancel comes before the delayed answer, that answer
            // returns here and grants nothing.
            if (status_ != AsyncStatus::Started) return;
            status_ = status;
            result_ = result;
            error_ = error;
            // Moved out so that it can be called after the lock is released, and so that the
            // finished operation no longer holds a reference to its handler.
            handler = std::move(handler_);
        }
        // Done before the handler runs, so a handler may switch the border off straight away.
        if (status == AsyncStatus::Completed && result == AppCapabilityAccessStatus::Allowed) {
            std::lock_guard lock(state_->mutex);
            state_->borderless_allowed = true;
        }
        if (handler) handler->Invoke(this, status);
    }

    // The Windows Runtime asynchronous pattern (IAsyncOperation.Completed): a handler set after
    // completion is called at once, a second one is refused; GetResults before completion is
    // E_ILLEGAL_METHOD_CALL, after an error the error (IAsyncOperation.GetResults).
    HRESULT STDMETHODCALLTYPE put_Completed(IAccessStatusCompletedHandler* handler) override {
        if (handler == nullptr) return E_INVALIDARG;
        AsyncStatus status;
        {
            std::lock_guard lock(mutex_);
            // A separate flag is needed because handler_ is empty again after completion, and also
            // when the handler was called at once; testing the pointer would let a second handler
            // in.
            if (handler_set_) return kIllegalDelegateAssignment;
            handler_set_ = true;
            status = status_;
            if (status == AsyncStatus::Started) {
                handler_ = ComPtr<IAccessStatusCompletedHandler>::retain(handler);
                return S_OK;
            }
        }
        // Called outside the lock, since a handler will usually call GetResults, which locks the
        // same mutex.
        handler->Invoke(this, status);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Completed(IAccessStatusCompletedHandler** handler) override {
        // The pointer is copied before detaching, so the caller gets a reference of its own. After
        // completion the answer is null.
        std::lock_guard lock(mutex_);
        *handler = ComPtr<IAccessStatusCompletedHandler>(handler_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetResults(AppCapabilityAccessStatus* results) override {
        std::lock_guard lock(mutex_);
        if (status_ == AsyncStatus::Error) return error_;
        // A cancelled operation also ends up here, as it has no result to give.
        if (status_ != AsyncStatus::Completed) return kIllegalMethodCall;
        *results = result_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override {
        *id = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override {
        std::lock_guard lock(mutex_);
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* error) override {
        std::lock_guard lock(mutex_);
        *error = error_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        state_->enter("IAsyncInfo::Cancel");
        // Ends the operation and calls the handler, if one waits, on this thread with status
        // Canceled.
        complete(AsyncStatus::Canceled, AppCapabilityAccessStatus::DeniedBySystem, S_OK);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

private:
    std::shared_ptr<State> state_;
    std::mutex mutex_;
    AsyncStatus status_ = AsyncStatus::Started;
    AppCapabilityAccessStatus result_ = AppCapabilityAccessStatus::DeniedBySystem;
    HRESULT error_ = S_OK;
    bool handler_set_ = false;
    ComPtr<IAccessStatusCompletedHandler> handler_;
};

class FakeAccessStatics final : public FakeComObject<IGraphicsCaptureAccessStatics> {
public:
    explicit FakeAccessStatics(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TAV_FAKE_REFERENCES(IGraphicsCaptureAccessStatics)
    TAV_FAKE_INSPECTABLE
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(this, riid, object,
                      {{&IID_IUnknown, this},
                       {&IID_IInspectable, this},
                       {&IID_IAgileObject, this},
                       {&IID_IGraphicsCaptureAccessStatics, this}});
    }
    HRESULT STDMETHODCALLTYPE RequestAccessAsync(GraphicsCaptureAccessKind request,
                                                 IAccessStatusOperation** operation) override {
        if (auto hr = state_->enter("IGraphicsCaptureAccessStatics::RequestAccessAsync")) return *hr;
        if (operation == nullptr) return E_POINTER;
        *operation = nullptr;
        if (request != GraphicsCaptureAccessKind::Borderless) return E_INVALIDARG;
        // Takes over the creation reference, so the operation is released on any path that does
        // not reach the detach below.
        auto made = ComPtr<FakeAccessOperation>::adopt(new FakeAccessOperation(state_));
        Access access;
        {
            // The script is copied out because complete() takes this mutex when access is granted;
            // calling it with the lock held would deadlock.
            std::lock_guard lock(state_->mutex);
            access = state_->access;
        }
        switch (access) {
            case Access::Allowed:
                // The operation is already finished when the caller receives it, so a handler set
                // afterwards is called inside put_Completed.
                made->complete(AsyncStatus::Completed, AppCapabilityAccessStatus::Allowed, S_OK);
                break;
            case Access::Denied:
                made->complete(AsyncStatus::Completed, AppCapabilityAccessStatus::DeniedByUser, S_OK);
                break;
            case Access::Fails:
                made->complete(AsyncStatus::Error, AppCapabilityAccessStatus::DeniedBySystem, E_FAIL);
                break;
            case Access::Later: {
                std::lock_guard lock(state_->mutex);
                // The thread holds its own reference, so the operation survives even if the caller
                // releases it at once. settle() waits for this thread.
                state_->completers.emplace_back([later = made] {
                    std::this_thread::sleep_for(kLaterCompletion);
                    later->complete(AsyncStatus::Completed, AppCapabilityAccessStatus::Allowed, S_OK);
                });
                break;
            }
            // The operation stays in progress until the caller cancels it, which lets a test reach
            // the caller's timeout or cancel path.
            case Access::Never: break;
        }
        *operation = made.detach();
        return S_OK;
    }

private:
    std::shared_ptr<State> state_;
};

// Registers an activation factory of the fake's: logged, failable, answering the interfaces its
// object does. Each factory is agile, as wine's conformance tests find the session class's to be
// (dlls/graphicscapture/tests: IAgileObject).
template <class Factory>
void add_factory(RegistryHooks& hooks, std::shared_ptr<State> state, const std::string& name) {
    // Widening character by character is correct here because the class names are plain ASCII.
    hooks.add_activation_factory(std::u16string(name.begin(), name.end()), kGraphicsCaptureModule,
                                 [state, name](REFIID iid, void** factory) -> HRESULT {
                                     const auto refused = state->enter("RoGetActivationFactory " + name);
                                     // Wine 10's combase opens a registered class's registry key
                                     // and leaves it open, whatever the class's module then answers
                                     // (dlls/combase/roapi.c, get_library_for_classid).
                                     if (!refused || *refused != REGDB_E_CLASSNOTREG) {
                                         // A scripted E_FAIL still counts as a handle left open,
                                         // while REGDB_E_CLASSNOTREG does not, since an
                                         // unregistered class has no key to open. The count has to
                                         // come before the refusal is returned.
                                         std::lock_guard lock(state->mutex);
                                         ++state->open_handles;
                                     }
                                     if (refused) return *refused;
                                     // Each activation makes a new factory object; what must
                                     // persist between activations lives in State.
                                     auto* made = new Factory(state);
                                     const HRESULT hr = made->QueryInterface(iid, factory);
                                     made->Release();
                                     return hr;
                                 });
}

}  // namespace

// The hooks capture the shared state and not this, so objects a caller still holds after the fake
// is destroyed have a valid State to work on.
FakeWindowCapture::FakeWindowCapture() : state_(std::make_shared<State>()) {
    std::shared_ptr<State> state = state_;
    add_factory<FakeSessionStatics>(hooks_, state, "Windows.Graphics.Capture.GraphicsCaptureSession");
    add_factory<FakeItemInterop>(hooks_, state, "Windows.Graphics.Capture.GraphicsCaptureItem");
    add_factory<FakePoolStatics>(hooks_, state, "Windows.Graphics.Capture.Direct3D11CaptureFramePool");
    add_factory<FakeAccessStatics>(hooks_, state, "Windows.Graphics.Capture.GraphicsCaptureAccess");
    hooks_.set<&Registry::create_direct3d11_device_from_dxgi_device>(
        [state](IDXGIDevice* device, IInspectable** out) -> HRESULT {
            // d3d11's entry point, not the capture classes' module.
            if (auto hr = state->log.enter("CreateDirect3D11DeviceFromDXGIDevice")) return *hr;
            if (device == nullptr) return E_INVALIDARG;
            ComPtr<ID3D11Device> d3d;
            // Only a DXGI device that also offers ID3D11Device can be wrapped; the reference
            // obtained here moves into the wrapper.
            if (FAILED(device->QueryInterface(IID_ID3D11Device, d3d.put_void()))) return E_INVALIDARG;
            *out = static_cast<IDirect3DDevice*>(new FakeWinrtDevice(std::move(d3d)));
            return S_OK;
        });
    hooks_.set<&Registry::set_window_display_affinity>([state](HWND window, DWORD affinity) -> BOOL {
        // Uses the log directly and not State::enter, so it works without the capture module
        // loaded. Any scripted failure code becomes FALSE, and the affinity is left as it was.
        if (state->log.enter("SetWindowDisplayAffinity")) return FALSE;  // user32's
        std::lock_guard lock(state->mutex);
        const auto it = state->windows.find(window);
        if (it == state->windows.end()) return FALSE;
        it->second.affinity = affinity;
        return TRUE;
    });
}

FakeWindowCapture::~FakeWindowCapture() {
    // The hooks go first, so no new call can enter through them while settle() waits for the
    // threads.
    hooks_.clear();
    settle();
}

void FakeWindowCapture::settle() {
    std::vector<std::thread> completers;
    {
        std::lock_guard lock(state_->mutex);
        // The list is swapped out under the lock and joined outside it. A delayed answer needs the
        // same mutex to finish, so joining with the lock held would never return. Threads added
        // after the swap are left for the next call.
        completers.swap(state_->completers);
    }
    for (std::thread& completer : completers) completer.join();
}

HWND FakeWindowCapture::add_window(std::int32_t width, std::int32_t height) {
    std::lock_guard lock(state_->mutex);
    HWND window = reinterpret_cast<HWND>(state_->next_window);
    state_->next_window += 0x10;
    state_->windows[window] = Window{{width, height}, 0};
    return window;
}

void FakeWindowCapture::resize(HWND window, std::int32_t width, std::int32_t height) {
    std::lock_guard lock(state_->mutex);
    // Existing pools keep their textures; the next image carries the new content size. at() throws
    // std::out_of_range for a handle add_window did not give out, here and in the other methods
    // that use it.
    state_->windows.at(window).size = {width, height};
}

void FakeWindowCapture::destroy_window(HWND window) {
    std::vector<ComPtr<IItemClosedHandler>> handlers;
    {
        std::lock_guard lock(state_->mutex);
        state_->windows.at(window).destroyed = true;
        // Copies the handlers with a reference each, so they can run without the lock and may
        // themselves call remove_Closed. A handler removed after this copy is still called.
        for (const ClosedSubscription& s : state_->closed_handlers) {
            if (s.window == window) handlers.push_back(s.handler);
        }
    }
    // Raised on a thread of the system's; the sender is not handed to the handlers here.
    std::thread raiser([handlers = std::move(handlers)] {
        for (const auto& handler : handlers) handler->Invoke(nullptr, nullptr);
    });
    // Destroying the window returns without waiting for the handlers; a test that needs them
    // finished calls settle().
    std::lock_guard lock(state_->mutex);
    state_->completers.push_back(std::move(raiser));
}

// Returns how many pools received the image. A destroyed window gives 0 and is not counted as
// dropped.
int FakeWindowCapture::present(HWND window, std::uint32_t seed) {
    std::lock_guard lock(state_->mutex);
    if (state_->windows.at(window).destroyed) return 0;
    const SizeInt32 content = state_->windows.at(window).size;
    int reached = 0;
    for (const auto& weak : state_->pools) {
        const std::shared_ptr<PoolState> pool = weak.lock();
        // A pool gets images only while it is open and its session is both started and alive. The
        // window comparison also excludes pools without a session, whose window is null.
        if (!pool || pool->window != window || pool->closed || !pool->started || !pool->session_alive) continue;
        std::shared_ptr<Buffer> free;
        for (const auto& buffer : pool->buffers) {
            if (!buffer->busy) {
                free = buffer;
                break;
            }
        }
        // All buffers are waiting or held, so the image is lost for this pool alone and the others
        // are still served. With 2 buffers and nothing taken, the third present() raises the count
        // to 1.
        if (!free) {
            ++state_->dropped;
            continue;
        }
        D3D11_TEXTURE2D_DESC desc{};
        free->texture->GetDesc(&desc);
        // Starts out blank, then the overlap of texture and window is filled in. A 100x50 window
        // in a 200x100 texture leaves blank pixels right and below; a 300x200 window is cut off at
        // 200x100, while its content size still says 300x200.
        std::vector<std::uint32_t> pixels(std::size_t{desc.Width} * desc.Height, kBlank);
        for (std::uint32_t y = 0; y < desc.Height && y < static_cast<std::uint32_t>(content.Height); ++y) {
            for (std::uint32_t x = 0; x < desc.Width && x < static_cast<std::uint32_t>(content.Width); ++x) {
                pixels[std::size_t{y} * desc.Width + x] = FakeDesktop::pixel_value(seed, x, y);
            }
        }
        FakeDesktop::paint(free->texture.get(), pixels);
        // Set under the same lock as the search above, so one buffer is not given to two images.
        free->busy = true;
        pool->waiting.push_back(WaitingImage{free, content});
        ++reached;
    }
    return reached;
}

void FakeWindowCapture::set_supported(bool supported) {
    std::lock_guard lock(state_->mutex);
    state_->supported = supported;
}

void FakeWindowCapture::script_access(Access access) {
    std::lock_guard lock(state_->mutex);
    state_->access = access;
}

void FakeWindowCapture::fail(const std::string& call, HRESULT hr) { state_->log.fail(call, hr); }
void FakeWindowCapture::clear_failure(const std::string& call) { state_->log.clear_failure(call); }
std::vector<std::string> FakeWindowCapture::calls() const { return state_->log.calls(); }

// Compares whole names, so the method must be written exactly as it is logged, with its interface
// prefix.
std::size_t FakeWindowCapture::call_count(const std::string& call) const {
    const std::vector<std::string> all = calls();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), call));
}

SizeInt32 FakeWindowCapture::pool_size() const {
    std::lock_guard lock(state_->mutex);
    const auto pool = state_->last_pool.lock();
    // Answers 0x0 when no pool was made or the last one is gone.
    return pool ? pool->size : SizeInt32{};
}

bool FakeWindowCapture::cursor_captured() const {
    std::lock_guard lock(state_->mutex);
    const auto pool = state_->last_pool.lock();
    // False without a pool, although a new pool starts with the cursor on; a test must keep the
    // pool alive to read this.
    return pool && pool->cursor;
}

bool FakeWindowCapture::border_required() const {
    std::lock_guard lock(state_->mutex);
    const auto pool = state_->last_pool.lock();
    // True without a pool, matching the state a new pool starts in, so false proves that a live
    // pool had its border switched off.
    return !pool || pool->border_required;
}

int FakeWindowCapture::live_pools() const {
    std::lock_guard lock(state_->mutex);
    return state_->live_pools;
}

int FakeWindowCapture::live_sessions() const {
    std::lock_guard lock(state_->mutex);
    return state_->live_sessions;
}

int FakeWindowCapture::dropped_images() const {
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

int FakeWindowCapture::calls_into_unloaded_module() const {
    std::lock_guard lock(state_->mutex);
    return state_->unloaded_calls;
}

int FakeWindowCapture::open_handles() const {
    std::lock_guard lock(state_->mutex);
    // Only grows: nothing here closes a handle again, so the value is the total left open since
    // the fake was made.
    return state_->open_handles;
}

DWORD FakeWindowCapture::affinity(HWND window) const {
    std::lock_guard lock(state_->mutex);
    return state_->windows.at(window).affinity;
}

}  // namespace tavrinel::fakes
