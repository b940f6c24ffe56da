#include "device/wgc/wgc_capture.hpp"

#include <atomic>
#include <limits>

#include "core/saturating.hpp"
#include "device/default_descriptions.hpp"
#include "device/wgc/winrt_activation.hpp"
#include "platform/agile_com_object.hpp"
#include "platform/d3d/device.hpp"
#include "platform/user32.hpp"

#ifdef _WIN32
#include "platform/dyn_lib.hpp"
#endif

namespace tavrinel::device::wgc {

using namespace platform::decl;
using platform::ComPtr;

namespace {

constexpr std::int32_t kPoolBuffers = 2;
constexpr auto kPoolFormat = DirectXPixelFormat::B8G8R8A8UIntNormalized;

// Learns that the captured window is gone: the item's Closed event, raised on a thread of the
// system's, after which no frame comes.
class ItemClosedHandler final : public platform::AgileComObject<IItemClosedHandler, IID_IItemClosedHandler> {
public:
    explicit ItemClosedHandler(std::shared_ptr<std::atomic<bool>> closed) : closed_(std::move(closed)) {}
    HRESULT STDMETHODCALLTYPE Invoke(IGraphicsCaptureItem*, IInspectable*) override {
        closed_->store(true);
        return S_OK;
    }

private:
    const std::shared_ptr<std::atomic<bool>> closed_;
};

// Subscribes the flag to the item's Closed event; none when the item refuses, and the session
// then cannot tell a closed window from one that shows nothing new.
std::optional<EventRegistrationToken> watch_closing(IGraphicsCaptureItem& item,
                                                    const std::shared_ptr<std::atomic<bool>>& closed) {
    ComPtr<IItemClosedHandler> handler = platform::AgileComObject<IItemClosedHandler, IID_IItemClosedHandler>::make<
        ItemClosedHandler>(closed);
    EventRegistrationToken token{};
    if (FAILED(item.add_Closed(handler.get(), &token))) return std::nullopt;
    return token;
}

// The calling thread's entry into the Windows Runtime for the open: a refused open leaves it
// again, so the thread ends the call in the apartment it was in before; an opened session keeps it.
// Leaving is safe for the factories the process keeps: they keep their apartment alive themselves
// (platform/activation_factories.hpp).
class RuntimeEntry {
public:
    RuntimeEntry() : entered_(SUCCEEDED(RoInitialize(RO_INIT_MULTITHREADED))) {}
    RuntimeEntry(const RuntimeEntry&) = delete;
    RuntimeEntry& operator=(const RuntimeEntry&) = delete;
    ~RuntimeEntry() {
        if (entered_) RoUninitialize();
    }
    void keep() { entered_ = false; }

private:
    bool entered_;
};

Status<CaptureError> check_window_request(const DesktopCaptureRequest& request) {
    if (!std::holds_alternative<HWND>(request.target) || request.further_option) {
        return Err(CaptureError::unsupported_configuration());
    }
    if (!has_d3d11_device(request)) return Err(CaptureError::invalid_input());
    return {};
}

HRESULT create_winrt_device(IDXGIDevice* device, IInspectable** out) {
#ifdef _WIN32
    static const auto library = platform::DynLib::open("d3d11.dll");
    const auto create = library ? library->function<CreateDirect3D11DeviceFromDXGIDeviceFn>(
                                      kCreateDirect3D11DeviceFromDXGIDevice)
                                : nullptr;
    if (create == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return create(device, out);
#else
    return CreateDirect3D11DeviceFromDXGIDevice(device, out);
#endif
}

// The Windows Runtime's device over the caller's Direct3D 11 device.
Result<ComPtr<IDirect3DDevice>, CaptureError> winrt_device_of(ID3D11Device& device) {
    ComPtr<IDXGIDevice> dxgi = ComPtr<ID3D11Device>::retain(&device).query<IDXGIDevice>(IID_IDXGIDevice);
    if (!dxgi) return Err(CaptureError::backend_failure().at("QueryInterface(IDXGIDevice)"));
    ComPtr<IInspectable> inspectable;
    if (HRESULT hr = create_winrt_device(dxgi.get(), inspectable.put()); FAILED(hr) || !inspectable) {
        return Err(platform::to_family_error<CaptureError>(hr, "CreateDirect3D11DeviceFromDXGIDevice", device));
    }
    ComPtr<IDirect3DDevice> winrt = inspectable.query<IDirect3DDevice>(IID_IDirect3DDevice);
    if (!winrt) return Err(CaptureError::backend_failure().at("QueryInterface(IDirect3DDevice)"));
    return winrt;
}

Result<ComPtr<IGraphicsCaptureItem>, CaptureError> item_for_window(HWND window) {
    auto interop = activation_factory<IGraphicsCaptureItemInterop>(kGraphicsCaptureItemClass,
                                                                   IID_IGraphicsCaptureItemInterop);
    if (!interop) return Err(CaptureError::backend_failure().at("RoGetActivationFactory(GraphicsCaptureItem)"));
    ComPtr<IGraphicsCaptureItem> item;
    if (HRESULT hr = interop->CreateForWindow(window, IID_IGraphicsCaptureItem, item.put_void()); FAILED(hr) || !item) {
        return Err(CaptureError::access_denied().with_cause(hr, "IGraphicsCaptureItemInterop::CreateForWindow"));
    }
    return item;
}

Result<ComPtr<IDirect3D11CaptureFramePool>, CaptureError> free_threaded_pool(IDirect3DDevice& device,
                                                                           const CaptureGeometry& geometry) {
    constexpr std::uint32_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (geometry.right > kLargest || geometry.bottom > kLargest) return Err(CaptureError::backend_failure());
    auto statics = activation_factory<IDirect3D11CaptureFramePoolStatics2>(kDirect3D11CaptureFramePoolClass,
                                                                           IID_IDirect3D11CaptureFramePoolStatics2);
    if (!statics) return Err(CaptureError::backend_failure().at("RoGetActivationFactory(Direct3D11CaptureFramePool)"));
    const SizeInt32 size{static_cast<std::int32_t>(geometry.right), static_cast<std::int32_t>(geometry.bottom)};
    ComPtr<IDirect3D11CaptureFramePool> pool;
    if (HRESULT hr = statics->CreateFreeThreaded(&device, kPoolFormat, kPoolBuffers, size, pool.put()); FAILED(hr) || !pool) {
        return Err(call_failed(hr, "IDirect3D11CaptureFramePoolStatics2::CreateFreeThreaded"));
    }
    return pool;
}

// The size of the window's surface; BackendFailure when it cannot be read or is negative.
Result<CaptureGeometry, CaptureError> geometry_of_item(IGraphicsCaptureItem& item, const CaptureRegion& region,
                                                       bool even_size) {
    SizeInt32 size{};
    if (HRESULT hr = item.get_Size(&size); FAILED(hr)) return Err(call_failed(hr, "IGraphicsCaptureItem::get_Size"));
    if (size.Width < 0 || size.Height < 0) return Err(CaptureError::backend_failure().at("IGraphicsCaptureItem::get_Size"));
    return resolve_capture_geometry(region, even_size, static_cast<std::uint32_t>(size.Width),
                                    static_cast<std::uint32_t>(size.Height));
}

Status<CaptureError> set_cursor_capture(IGraphicsCaptureSession& session, bool enabled) {
    ComPtr<IGraphicsCaptureSession2> cursor =
        ComPtr<IGraphicsCaptureSession>::retain(&session).query<IGraphicsCaptureSession2>(IID_IGraphicsCaptureSession2);
    if (!cursor) return Err(CaptureError::unsupported_configuration().at("QueryInterface(IGraphicsCaptureSession2)"));
    if (HRESULT hr = cursor->put_IsCursorCaptureEnabled(enabled ? 1 : 0); FAILED(hr)) {
        return Err(CaptureError::unsupported_configuration().with_cause(hr, "IGraphicsCaptureSession2::put_IsCursorCaptureEnabled"));
    }
    return {};
}

// The Direct3D 11 texture behind a captured frame's surface.
Result<ComPtr<ID3D11Texture2D>, CaptureError> texture_of(IDirect3D11CaptureFrame& frame) {
    ComPtr<IDirect3DSurface> surface;
    if (HRESULT hr = frame.get_Surface(surface.put()); FAILED(hr) || !surface) {
        return Err(call_failed(hr, "IDirect3D11CaptureFrame::get_Surface"));
    }
    ComPtr<IDirect3DDxgiInterfaceAccess> access =
        surface.query<IDirect3DDxgiInterfaceAccess>(IID_IDirect3DDxgiInterfaceAccess);
    if (!access) return Err(CaptureError::backend_failure().at("QueryInterface(IDirect3DDxgiInterfaceAccess)"));
    ComPtr<ID3D11Texture2D> texture;
    if (HRESULT hr = access->GetInterface(IID_ID3D11Texture2D, texture.put_void()); FAILED(hr) || !texture) {
        return Err(call_failed(hr, "IDirect3DDxgiInterfaceAccess::GetInterface"));
    }
    return texture;
}

}  // namespace

Result<std::unique_ptr<WgcCapture>, CaptureError> WgcCapture::open(const DesktopCaptureRequest& request,
                                                                   bool hide_border, bool even_size,
                                                                   const WgcEnvironment& environment) {
    if (auto checked = check_window_request(request); !checked.ok()) return Err(checked.error());
    // The Windows Runtime is entered before it is asked anything: a thread without an apartment
    // could not even ask whether capture is supported. A failure to enter is not an answer.
    RuntimeEntry runtime;
    if (!graphics_capture_supported()) return Err(CaptureError::unsupported_configuration());

    Objects objects;
    objects.device = ComPtr<ID3D11Device>::retain(static_cast<ID3D11Device*>(request.gpu_device.pointer));
    auto winrt = winrt_device_of(*objects.device.get());
    if (!winrt.ok()) return Err(winrt.error());
    objects.winrt_device = std::move(winrt).value();
    auto item = item_for_window(std::get<HWND>(request.target));
    if (!item.ok()) return Err(item.error());
    objects.item = std::move(item).value();
    auto geometry = geometry_of_item(*objects.item.get(), request.region, even_size);
    if (!geometry.ok()) return Err(geometry.error());
    if (geometry.value().mode == CaptureGeometry::Mode::RegionWithOffset) {
        // The copy of a region runs on the device's immediate context from the polling thread.
        platform::d3d::protect_immediate_context(*objects.device.get());
    }
    auto pool = free_threaded_pool(*objects.winrt_device.get(), geometry.value());
    if (!pool.ok()) return Err(pool.error());
    objects.pool = std::move(pool).value();
    if (HRESULT hr = objects.pool->CreateCaptureSession(objects.item.get(), objects.session.put());
        FAILED(hr) || !objects.session) {
        return Err(call_failed(hr, "IDirect3D11CaptureFramePool::CreateCaptureSession"));
    }
    if (auto cursor = set_cursor_capture(*objects.session.get(), request.capture_cursor); !cursor.ok()) {
        return Err(cursor.error());
    }
    const bool border_hidden =
        hide_border && hide_capture_border(*objects.session.get(), *environment.clock, environment.border_request_limit);
    auto window_closed = std::make_shared<std::atomic<bool>>(false);
    objects.closed_token = watch_closing(*objects.item.get(), window_closed);
    if (HRESULT hr = objects.session->StartCapture(); FAILED(hr)) {
        // The item outlives this open in the system's hands: the handler must not stay subscribed.
        if (objects.closed_token) (void)objects.item->remove_Closed(*objects.closed_token);
        return Err(CaptureError::access_denied().with_cause(hr, "IGraphicsCaptureSession::StartCapture"));
    }

    runtime.keep();
    StreamInfo description =
        raw_video_description(geometry.value().output_width, geometry.value().output_height, request.time_base);
    return std::unique_ptr<WgcCapture>(new WgcCapture(geometry.value(), std::move(description), std::move(objects),
                                                      std::move(window_closed), border_hidden, even_size));
}

WgcCapture::~WgcCapture() { (void)close(); }

const StreamInfo& WgcCapture::geometry() const { return closed_ ? default_video_description() : description_; }

Result<std::optional<VideoFrame>, CaptureError> WgcCapture::poll_frame() {
    if (closed_) return Err(CaptureError::session_closed());
    if (held_.texture) return Err(CaptureError::backend_failure());
    ComPtr<IDirect3D11CaptureFrame> frame;
    const HRESULT taken = objects_.pool->TryGetNextFrame(frame.put());
    if (FAILED(taken) || !frame) {
        // The frames the pool still held are delivered; then a closed window is a lost device,
        // whatever the pool answers.
        if (window_closed_->load()) return Err(CaptureError::device_lost());
        // A refusal is not an empty pool: the caller learns the call and its code.
        if (FAILED(taken)) {
            return Err(running_call_failed(taken, "IDirect3D11CaptureFramePool::TryGetNextFrame", *objects_.device.get()));
        }
        return std::optional<VideoFrame>();
    }
    SizeInt32 content{};
    if (HRESULT hr = frame->get_ContentSize(&content); FAILED(hr)) {
        return Err(call_failed(hr, "IDirect3D11CaptureFrame::get_ContentSize"));
    }
    if (content.Width < 0 || content.Height < 0) return std::optional<VideoFrame>();
    if (geometry_.mode == CaptureGeometry::Mode::Full) return take_full(std::move(frame), content);
    return take_region(std::move(frame), content);
}

Result<std::optional<VideoFrame>, CaptureError> WgcCapture::take_region(ComPtr<IDirect3D11CaptureFrame> frame,
                                                                        SizeInt32 content) {
    if (auto fits = check_region_fits(geometry_.x, geometry_.y, geometry_.width, geometry_.height,
                                      static_cast<std::uint32_t>(content.Width),
                                      static_cast<std::uint32_t>(content.Height));
        !fits.ok()) {
        return Err(fits.error());
    }
    auto texture = texture_of(*frame.get());
    if (!texture.ok()) return Err(texture.error());
    if (geometry_.mode == CaptureGeometry::Mode::RegionAtOrigin) {
        // The pool is exactly the rectangle's size: its own texture goes out.
        return std::optional<VideoFrame>(hand_out(Held{std::move(texture).value(), std::move(frame)}));
    }
    if (!ring_) {
        D3D11_TEXTURE2D_DESC like{};
        texture.value()->GetDesc(&like);
        auto ring = RegionRing::make(*objects_.device.get(), like, geometry_);
        if (!ring.ok()) return Err(ring.error());
        ring_ = std::move(ring).value();
    }
    ID3D11Texture2D* copy = ring_->copy(*texture.value().get(), geometry_);
    // The copy is issued; the pool's buffer goes back to the system at once.
    frame.reset();
    return std::optional<VideoFrame>(hand_out(Held{ComPtr<ID3D11Texture2D>::retain(copy), {}}));
}

Result<std::optional<VideoFrame>, CaptureError> WgcCapture::take_full(ComPtr<IDirect3D11CaptureFrame> frame,
                                                                      SizeInt32 content) {
    const std::uint32_t width = even(static_cast<std::uint32_t>(content.Width), even_size_);
    const std::uint32_t height = even(static_cast<std::uint32_t>(content.Height), even_size_);
    if (width == 0 || height == 0) return std::optional<VideoFrame>();
    if (width != description_.width || height != description_.height) {
        // The window changed size: later frames come at the new size; this one still goes out.
        const SizeInt32 size{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
        if (HRESULT hr = objects_.pool->Recreate(objects_.winrt_device.get(), kPoolFormat, kPoolBuffers, size); FAILED(hr)) {
            return Err(running_call_failed(hr, "IDirect3D11CaptureFramePool::Recreate", *objects_.device.get()));
        }
        description_.width = width;
        description_.height = height;
    }
    auto texture = texture_of(*frame.get());
    if (!texture.ok()) return Err(texture.error());
    return std::optional<VideoFrame>(hand_out(Held{std::move(texture).value(), std::move(frame)}));
}

VideoFrame WgcCapture::hand_out(Held held) {
    D3D11_TEXTURE2D_DESC desc{};
    held.texture->GetDesc(&desc);
    GpuFrameHandle gpu;
    gpu.kind = GpuFrameHandle::kD3d11Texture;
    gpu.pointer = held.texture.get();
    gpu.subresource = 0;
    VideoFrame frame{counter_, 1, desc.Width, desc.Height, PixelFormat::Bgra, gpu};
    counter_ = saturating_add(counter_, std::int64_t{1});
    held_ = std::move(held);
    return frame;
}

Status<CaptureError> WgcCapture::release_frame() {
    if (closed_) return Err(CaptureError::session_closed());
    held_ = Held{};
    return {};
}

Status<CaptureError> WgcCapture::close() {
    if (closed_) return {};
    closed_ = true;
    held_ = Held{};
    if (ComPtr<IClosable> closable = objects_.pool.query<IClosable>(IID_IClosable)) (void)closable->Close();
    if (objects_.closed_token) (void)objects_.item->remove_Closed(*objects_.closed_token);
    objects_.session.reset();
    objects_.pool.reset();
    objects_.item.reset();
    objects_.winrt_device.reset();
    objects_.device.reset();
    ring_.reset();
    return {};
}

Result<std::unique_ptr<VideoCaptureSource>, CaptureError> desktop_capture_box_wgc(
    const DesktopCaptureRequest& request) {
    auto session = WgcCapture::open(request, false, false);
    if (!session.ok()) return Err(session.error());
    return std::unique_ptr<VideoCaptureSource>(std::move(session).value());
}

Status<CaptureError> set_window_exclude_from_capture(HWND window) {
    if (window == nullptr) return Err(CaptureError::invalid_input());
    if (!SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE)) {
        return Err(CaptureError::backend_failure().at("SetWindowDisplayAffinity"));
    }
    return {};
}

}  // namespace tavrinel::device::wgc
