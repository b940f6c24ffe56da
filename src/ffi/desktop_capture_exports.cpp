// Desktop capture (device family): the configuration constructors, open (a screen capture over
// the output's shared duplication worker, or a window capture), the polls, release, geometry, the
// border query and close.

#include "device/dxgi/display_outputs.hpp"
#include "device/dxgi/dxgi_capture.hpp"
#include "device/wgc/wgc_capture.hpp"
#include "ffi/capture_handle.hpp"
#include "ffi/device_status.hpp"
#include "ffi/family.hpp"
#include "ffi/frame_records.hpp"
#include "ffi/gpu_device_record.hpp"
#include "ffi/guard.hpp"
#include "tavrinel/desktop.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
using device::CaptureError;
using device::DesktopCaptureRequest;
using Family = DeviceFamily;

namespace {

constexpr std::uint32_t kWindowTarget = 1;

using Opened = Result<std::unique_ptr<TavrinelCapture>, std::int32_t>;

DesktopCaptureRequest request_of(const TavrinelDesktopCaptureConfig& config) {
    DesktopCaptureRequest request;
    // Capture takes a Direct3D 11 device only; a kind outside the record counts as none.
    request.gpu_device = gpu_device_from_c(config.gpu_device).value_or(EncodeDevice{});
    request.time_base = {config.time_base.num, config.time_base.den};
    request.region = {config.region_present == 1, config.region_x, config.region_y, config.region_width,
                      config.region_height};
    request.capture_cursor = (config.capture_cursor & 0xFFu) != 0;
    return request;
}

Opened open_window(DesktopCaptureRequest request, const TavrinelDesktopCaptureConfig& config) {
    if (config.window == nullptr) return Err(TAVRINEL_DEVICE_INVALID_INPUT);
    request.target = static_cast<HWND>(config.window);
    auto session = device::wgc::WgcCapture::open(request, config.hide_border != 0, config.even_size != 0);
    if (!session.ok()) return Err(capture_error_status(session.error()));
    const std::uint8_t border = session.value()->border_hidden() ? 1 : 0;
    return std::make_unique<TavrinelCapture>(std::move(session).value(), border);
}

// Monitor 0 is the default output of the device's adapter; k >= 1 the output listed at index k.
Result<device::DeviceSelector, std::int32_t> monitor_selector(std::uint32_t monitor_index) {
    if (monitor_index == 0) return device::DeviceSelector{device::DeviceSelector::Default{}};
    auto outputs = device::dxgi::list_display_outputs();
    if (!outputs.ok()) return Err(capture_error_status(outputs.error()));
    for (const device::DeviceInfo& output : outputs.value()) {
        if (output.index == monitor_index) return device::DeviceSelector{output.id};
    }
    return Err(TAVRINEL_DEVICE_INVALID_INPUT);
}

Opened open_screen(DesktopCaptureRequest request, const TavrinelDesktopCaptureConfig& config) {
    if (config.hide_border != 0 || config.even_size != 0) return Err(TAVRINEL_DEVICE_INVALID_INPUT);
    auto selector = monitor_selector(config.monitor_index);
    if (!selector.ok()) return Err(selector.error());
    request.target = std::move(selector).value();
    auto session = device::dxgi::DxgiCapture::open(request);
    if (!session.ok()) return Err(capture_error_status(session.error()));
    return std::make_unique<TavrinelCapture>(std::move(session).value(), TavrinelCapture::kNoBorder);
}

std::int32_t frame_into(Result<VideoFrame, CaptureError>&& polled, TavrinelVideoFrame& record) {
    if (!polled.ok()) return capture_error_status(polled.error());
    desktop_frame_to_c(std::move(polled).value(), record);
    return Family::kOk;
}

}  // namespace

extern "C" {

TAVRINEL_API TavrinelDesktopCaptureConfig tavrinel_desktop_capture_config_screen(
    std::uint32_t monitor_index, TavrinelTimeBase time_base, TavrinelGpuDeviceHandle gpu_device) noexcept {
    TavrinelDesktopCaptureConfig config{};
    config.monitor_index = monitor_index;
    config.time_base = time_base;
    config.gpu_device = gpu_device;
    return config;
}

TAVRINEL_API TavrinelDesktopCaptureConfig tavrinel_desktop_capture_config_window(
    void* window, TavrinelTimeBase time_base, TavrinelGpuDeviceHandle gpu_device) noexcept {
    TavrinelDesktopCaptureConfig config{};
    config.target = kWindowTarget;
    config.window = window;
    config.time_base = time_base;
    config.gpu_device = gpu_device;
    return config;
}

TAVRINEL_API std::int32_t tavrinel_desktop_capture_open(const TavrinelDesktopCaptureConfig* config,
                                                        TavrinelCapture** out_capture) noexcept {
    return open<Family>(config, out_capture, [&]() -> Opened {
        if (config->region_present == 1 && (config->region_width == 0 || config->region_height == 0)) {
            return Err(TAVRINEL_DEVICE_INVALID_INPUT);
        }
        DesktopCaptureRequest request = request_of(*config);
        if (config->target == kWindowTarget) return open_window(std::move(request), *config);
        return open_screen(std::move(request), *config);
    });
}

TAVRINEL_API std::int32_t tavrinel_desktop_capture_poll_frame(TavrinelCapture* capture, TavrinelVideoFrame* frame,
                                                              std::uint8_t* has_item) noexcept {
    return call<Family>(capture, {frame, has_item}, [&](TavrinelCapture& h) -> std::int32_t {
        auto polled = h.object->poll_frame();
        if (!polled.ok()) return capture_error_status(polled.error());
        if (!polled.value().has_value()) {
            *has_item = 0;
            return Family::kOk;
        }
        desktop_frame_to_c(std::move(*polled.value()), *frame);
        *has_item = 1;
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_desktop_capture_poll_frame_blocking(TavrinelCapture* capture,
                                                                       std::uint32_t timeout_ms,
                                                                       TavrinelVideoFrame* frame) noexcept {
    return call<Family>(capture, {frame}, [&](TavrinelCapture& h) {
        return frame_into(h.object->poll_frame_blocking(timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000u), *frame);
    });
}

TAVRINEL_API std::int32_t tavrinel_desktop_capture_release_frame(TavrinelCapture* capture) noexcept {
    return call<Family>(capture, {}, release_capture_frame);
}

TAVRINEL_API std::int32_t tavrinel_desktop_capture_geometry(TavrinelCapture* capture, std::uint32_t* width,
                                                            std::uint32_t* height) noexcept {
    return call_without_poisoning<Family>(capture, {width, height},
                                          [&](TavrinelCapture& h) { return capture_geometry(h, *width, *height); });
}

TAVRINEL_API std::int32_t tavrinel_desktop_capture_border_hidden(TavrinelCapture* capture,
                                                                 std::uint8_t* hidden) noexcept {
    return call_without_poisoning<Family>(capture, {hidden}, [&](TavrinelCapture& h) -> std::int32_t {
        if (h.border == TavrinelCapture::kNoBorder) return TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION;
        *hidden = h.border;
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_desktop_capture_close(TavrinelCapture* capture) noexcept {
    return close<Family>(capture, close_capture_session);
}

}
