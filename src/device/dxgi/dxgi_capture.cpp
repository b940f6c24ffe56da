#include "device/dxgi/dxgi_capture.hpp"

#include "core/saturating.hpp"
#include "device/default_descriptions.hpp"
#include "device/dxgi/display_outputs.hpp"

namespace tavrinel::device::dxgi {

using platform::ComPtr;

namespace {

Status<CaptureError> check_screen_request(const DesktopCaptureRequest& request) {
    if (!std::holds_alternative<DeviceSelector>(request.target) || request.region.present ||
        request.further_option || request.capture_cursor) {
        return Err(CaptureError::unsupported_configuration());
    }
    if (!has_d3d11_device(request)) return Err(CaptureError::invalid_input());
    return {};
}

}  // namespace

Result<std::unique_ptr<DxgiCapture>, CaptureError> DxgiCapture::open(const DesktopCaptureRequest& request,
                                                                     const WorkerEnvironment& environment) {
    if (auto checked = check_screen_request(request); !checked.ok()) return Err(checked.error());
    auto* device = static_cast<ID3D11Device*>(request.gpu_device.pointer);
    auto adapter = adapter_of_device(*device);
    if (!adapter.ok()) return Err(adapter.error());
    auto index = find_output_on_adapter(*adapter.value().get(), std::get<DeviceSelector>(request.target));
    if (!index.ok()) return Err(index.error());

    if (request.exclusive) {
        auto opened = duplicate_output(*device, index.value());
        if (!opened.ok()) return Err(opened.error());
        StreamInfo description = raw_video_description(opened.value().width, opened.value().height, request.time_base);
        return std::unique_ptr<DxgiCapture>(
            new DxgiCapture(Exclusive{std::move(opened.value().duplication), {}}, std::move(description)));
    }

    auto output = adapter_output_at(*adapter.value().get(), index.value());
    if (!output.ok()) return Err(output.error());
    DXGI_OUTPUT_DESC desc{};
    if (HRESULT hr = output.value()->GetDesc(&desc); FAILED(hr)) return Err(call_failed(hr, "IDXGIOutput::GetDesc"));
    const DeviceId key(DeviceId::Tag::DxgiOutput, wide_name_to_string(desc.DeviceName));
    auto subscription = dxgi_shared_subscribe(key, device, index.value(), environment);
    if (!subscription.ok()) return Err(subscription.error());
    Subscription& s = subscription.value();
    StreamInfo description = std::move(s.description);
    description.time_base = request.time_base;
    return std::unique_ptr<DxgiCapture>(new DxgiCapture(Shared{std::move(s.worker), s.id}, std::move(description)));
}

DxgiCapture::~DxgiCapture() { (void)close(); }

const StreamInfo& DxgiCapture::geometry() const {
    return std::holds_alternative<Closed>(mode_) ? default_video_description() : description_;
}

VideoFrame DxgiCapture::frame_of(ID3D11Texture2D* texture) {
    GpuFrameHandle gpu;
    gpu.kind = GpuFrameHandle::kD3d11Texture;
    gpu.pointer = texture;
    gpu.subresource = 0;
    VideoFrame frame{counter_, 1, description_.width, description_.height, PixelFormat::Bgra, gpu};
    counter_ = saturating_add(counter_, std::int64_t{1});
    return frame;
}

Result<std::optional<VideoFrame>, CaptureError> DxgiCapture::poll_frame() {
    if (auto* shared = std::get_if<Shared>(&mode_)) return poll_shared(*shared);
    if (auto* exclusive = std::get_if<Exclusive>(&mode_)) return poll_exclusive(*exclusive);
    return Err(CaptureError::session_closed());
}

Result<std::optional<VideoFrame>, CaptureError> DxgiCapture::poll_shared(Shared& shared) {
    SubscriberList& list = shared.worker->subscribers();
    std::lock_guard lock(list.mutex);
    SharedSubscriber* entry = list.find(shared.id);
    if (entry == nullptr) return Err(CaptureError::session_closed());
    if (entry->held) return Err(CaptureError::backend_failure());
    SlotRef latest = shared.worker->frames().latest();
    const std::uint64_t stamp = latest->stamp.load();
    if (stamp == 0 || stamp == entry->last_stamp) {
        if (auto lost = shared.worker->frames().lost()) return Err(*std::move(lost));
        return std::optional<VideoFrame>();
    }
    entry->last_stamp = stamp;
    entry->held = std::move(latest);
    return std::optional<VideoFrame>(frame_of(entry->held->texture.get()));
}

Result<std::optional<VideoFrame>, CaptureError> DxgiCapture::poll_exclusive(Exclusive& exclusive) {
    if (exclusive.held) return Err(CaptureError::backend_failure());
    DXGI_OUTDUPL_FRAME_INFO info{};
    ComPtr<IDXGIResource> resource;
    const HRESULT hr = exclusive.duplication->AcquireNextFrame(kAcquireTimeoutMs, &info, resource.put());
    if (hr == DXGI_ERROR_WAIT_TIMEOUT) return std::optional<VideoFrame>();
    if (FAILED(hr)) return Err(call_failed(hr, "IDXGIOutputDuplication::AcquireNextFrame"));
    if (!resource) {
        // Nothing to hand out: the acquired frame goes back at once.
        exclusive.duplication->ReleaseFrame();
        return std::optional<VideoFrame>();
    }
    ComPtr<ID3D11Texture2D> texture = resource.query<ID3D11Texture2D>(IID_ID3D11Texture2D);
    if (!texture) {
        exclusive.duplication->ReleaseFrame();
        return Err(CaptureError::backend_failure().at("QueryInterface(ID3D11Texture2D)"));
    }
    exclusive.held = std::move(texture);
    return std::optional<VideoFrame>(frame_of(exclusive.held.get()));
}

Status<CaptureError> DxgiCapture::release_frame() {
    if (auto* shared = std::get_if<Shared>(&mode_)) {
        SlotRef released;  // dropped outside the lock
        SubscriberList& list = shared->worker->subscribers();
        std::lock_guard lock(list.mutex);
        SharedSubscriber* entry = list.find(shared->id);
        if (entry == nullptr) return Err(CaptureError::session_closed());
        released = std::move(entry->held);
        return {};
    }
    if (auto* exclusive = std::get_if<Exclusive>(&mode_)) {
        if (!exclusive->held) return {};
        exclusive->held.reset();
        if (HRESULT hr = exclusive->duplication->ReleaseFrame(); FAILED(hr)) {
            return Err(call_failed(hr, "IDXGIOutputDuplication::ReleaseFrame"));
        }
        return {};
    }
    return Err(CaptureError::session_closed());
}

Status<CaptureError> DxgiCapture::close() {
    Mode mode = std::exchange(mode_, Closed{});
    if (auto* shared = std::get_if<Shared>(&mode)) {
        (void)shared->worker->send(UnsubscribeCommand{shared->id});
        shared->worker.reset();
        return {};
    }
    if (auto* exclusive = std::get_if<Exclusive>(&mode)) {
        if (exclusive->held) {
            exclusive->held.reset();
            exclusive->duplication->ReleaseFrame();
        }
        return {};
    }
    return Err(CaptureError::session_closed());
}

Result<std::unique_ptr<VideoCaptureSource>, CaptureError> desktop_capture_box_dxgi(
    const DesktopCaptureRequest& request) {
    auto session = DxgiCapture::open(request);
    if (!session.ok()) return Err(session.error());
    return std::unique_ptr<VideoCaptureSource>(std::move(session).value());
}

}  // namespace tavrinel::device::dxgi
