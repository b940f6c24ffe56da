#pragma once
// A window capture session: one window through the system's graphics capture, handed out as BGRA
// textures on the caller's Direct3D 11 device, whole or cropped to a rectangle, optionally rounded
// down to even sizes. Everything runs on the caller's thread: each poll takes what the system has
// put in the session's free-threaded frame pool.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "device/desktop_capture_request.hpp"
#include "device/video_capture_source.hpp"
#include "device/wgc/capture_border.hpp"
#include "device/wgc/capture_geometry.hpp"
#include "device/wgc/region_ring.hpp"
#include "platform/clock.hpp"
#include "platform/com_ptr.hpp"
#include "platform/decl/graphics_capture_item.hpp"

namespace tavrinel::device::wgc {

// What an open waits with; tests give their own clock and limit.
struct WgcEnvironment {
    platform::Clock* clock = &platform::system_clock();
    std::chrono::nanoseconds border_request_limit = kBorderRequestLimit;
};

class WgcCapture final : public VideoCaptureSource {
public:
    // The request must name a window without the further option (UnsupportedConfiguration) on a
    // Direct3D 11 device (InvalidInput). `hide_border` asks the system to leave its border off;
    // whether it did is border_hidden().
    static Result<std::unique_ptr<WgcCapture>, CaptureError> open(const DesktopCaptureRequest& request,
                                                                  bool hide_border, bool even_size,
                                                                  const WgcEnvironment& environment = {});

    WgcCapture(const WgcCapture&) = delete;
    WgcCapture& operator=(const WgcCapture&) = delete;
    // Dropping the session closes it.
    ~WgcCapture() override;

    const StreamInfo& geometry() const override;
    // The frame the pool holds now, nothing when it holds none. A frame still held answers
    // BackendFailure; a rectangle the window has become too small for answers RegionOutOfBounds
    // (the session stays usable); once the window is closed and the pool empty, DeviceLost, as for
    // a removed device (with its removal reason); other failing calls BackendFailure. In
    // full-window mode a new window size recreates the pool.
    Result<std::optional<VideoFrame>, CaptureError> poll_frame() override;
    Status<CaptureError> release_frame() override;
    // Closes the frame pool and releases everything; a second close answers Ok.
    Status<CaptureError> close() override;

    bool border_hidden() const { return border_hidden_; }

    // The system's objects of one session, released in reverse order of their making.
    struct Objects {
        platform::ComPtr<ID3D11Device> device;
        platform::ComPtr<platform::decl::IDirect3DDevice> winrt_device;
        platform::ComPtr<platform::decl::IGraphicsCaptureItem> item;
        platform::ComPtr<platform::decl::IDirect3D11CaptureFramePool> pool;
        platform::ComPtr<platform::decl::IGraphicsCaptureSession> session;
        // The item's Closed subscription, taken back at close.
        std::optional<platform::decl::EventRegistrationToken> closed_token;
    };

private:
    // The texture handed out last, with the capture frame it belongs to (none for a ring copy).
    struct Held {
        platform::ComPtr<ID3D11Texture2D> texture;
        platform::ComPtr<platform::decl::IDirect3D11CaptureFrame> frame;
    };

    WgcCapture(CaptureGeometry geometry, StreamInfo description, Objects objects,
               std::shared_ptr<std::atomic<bool>> window_closed, bool border_hidden, bool even_size)
        : geometry_(geometry),
          description_(std::move(description)),
          objects_(std::move(objects)),
          window_closed_(std::move(window_closed)),
          border_hidden_(border_hidden),
          even_size_(even_size) {}

    Result<std::optional<VideoFrame>, CaptureError> take_region(
        platform::ComPtr<platform::decl::IDirect3D11CaptureFrame> frame, platform::decl::SizeInt32 content);
    Result<std::optional<VideoFrame>, CaptureError> take_full(
        platform::ComPtr<platform::decl::IDirect3D11CaptureFrame> frame, platform::decl::SizeInt32 content);
    VideoFrame hand_out(Held held);

    CaptureGeometry geometry_;
    bool closed_ = false;
    StreamInfo description_;
    Objects objects_;
    std::shared_ptr<std::atomic<bool>> window_closed_;  // set by the item's Closed event
    std::optional<RegionRing> ring_;
    Held held_;
    std::int64_t counter_ = 0;
    bool border_hidden_ = false;
    bool even_size_ = false;
};

// A window session behind the capture interface, with border hiding and even sizes off. No export
// reaches it.
Result<std::unique_ptr<VideoCaptureSource>, CaptureError> desktop_capture_box_wgc(
    const DesktopCaptureRequest& request);

// Keeps the window out of every capture of the screen or of the window itself
// (SetWindowDisplayAffinity with WDA_EXCLUDEFROMCAPTURE). No export reaches it.
Status<CaptureError> set_window_exclude_from_capture(HWND window);

}  // namespace tavrinel::device::wgc
