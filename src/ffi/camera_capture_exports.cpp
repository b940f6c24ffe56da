// Camera capture (device family): open, polls, geometry, close and the one-shot capture.

#include "device/camera/camera_capture.hpp"
#include "ffi/capture_handle.hpp"
#include "ffi/device_status.hpp"
#include "ffi/family.hpp"
#include "ffi/frame_records.hpp"
#include "ffi/guard.hpp"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = DeviceFamily;

namespace {

// Both numbers pass through unchanged, with no check for a zero denominator here.
TimeBase time_base_of(const TavrinelCameraCaptureConfig& config) {
    return {config.time_base.num, config.time_base.den};
}

// A blocking poll with the timeout in milliseconds.
Result<VideoFrame, device::CaptureError> poll_blocking(device::VideoCaptureSource& session,
                                                       std::uint32_t timeout_ms) {
    // The session takes whole seconds plus the rest in nanoseconds: 2500 ms becomes 2 and
    // 500,000,000. Splitting first keeps the product within 32 bits, since the remainder is at
    // most 999 and gives 999,000,000, while multiplying the full timeout would overflow from 4295
    // ms on.
    return session.poll_frame_blocking(timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000u);
}

// Takes the poll result by rvalue so that the frame can be moved into the conversion. A failed
// poll returns before the record is touched.
std::int32_t frame_into(Result<VideoFrame, device::CaptureError>&& polled, TavrinelCameraFrame& record) {
    if (!polled.ok()) return capture_error_status(polled.error());
    return camera_frame_to_c(std::move(polled).value(), record);
}

}  // namespace

extern "C" {

TAVRINEL_API TavrinelCameraCaptureConfig tavrinel_camera_capture_config_default(
    std::uint32_t camera_index, TavrinelTimeBase time_base) noexcept {
    // Fields other than the index and the time base stay zero.
    TavrinelCameraCaptureConfig config{};
    config.camera_index = camera_index;
    config.time_base = time_base;
    return config;
}

TAVRINEL_API std::int32_t tavrinel_camera_capture_open(const TavrinelCameraCaptureConfig* config,
                                                       TavrinelCapture** out_capture) noexcept {
    return open<Family>(config, out_capture, [&]() -> Result<std::unique_ptr<TavrinelCapture>, std::int32_t> {
        auto session = device::camera::camera_open_from_config(config->camera_index, time_base_of(*config));
        if (!session.ok()) return Err(capture_error_status(session.error()));
        // The one-argument constructor leaves the handle's border flag at kNoBorder, the value for
        // a capture that is not of a window.
        return std::make_unique<TavrinelCapture>(std::move(session).value());
    });
}

TAVRINEL_API std::int32_t tavrinel_camera_capture_poll_frame(TavrinelCapture* capture,
                                                             TavrinelCameraFrame* frame,
                                                             std::uint8_t* has_frame) noexcept {
    // The flag is written only when the outcome is known: 0 when no frame is waiting, 1 after a
    // successful conversion. On an error it keeps whatever the caller had there, so the status
    // must be read first.
    return call<Family>(capture, {frame, has_frame}, [&](TavrinelCapture& h) -> std::int32_t {
        auto polled = h.object->poll_frame();
        if (!polled.ok()) return capture_error_status(polled.error());
        if (!polled.value().has_value()) {
            *has_frame = 0;
            return Family::kOk;
        }
        // The frame is moved out of the optional, so polled must not be used for it afterwards.
        const std::int32_t status = camera_frame_to_c(std::move(*polled.value()), *frame);
        if (status == Family::kOk) *has_frame = 1;
        return status;
    });
}

TAVRINEL_API std::int32_t tavrinel_camera_capture_poll_frame_blocking(TavrinelCapture* capture,
                                                                      std::uint32_t timeout_ms,
                                                                      TavrinelCameraFrame* frame) noexcept {
    // There is no has_frame here: the poll yields a frame or an error, so a wait that ends without
    // a frame can only come back as an error status.
    return call<Family>(capture, {frame},
                        [&](TavrinelCapture& h) { return frame_into(poll_blocking(*h.object, timeout_ms), *frame); });
}

TAVRINEL_API std::int32_t tavrinel_camera_capture_release_frame(TavrinelCapture* capture) noexcept {
    return call<Family>(capture, {}, release_capture_frame);
}

TAVRINEL_API std::int32_t tavrinel_camera_capture_geometry(TavrinelCapture* capture, std::uint32_t* width,
                                                           std::uint32_t* height) noexcept {
    // The two sizes are written together or not at all, as capture_geometry checks for a video
    // description before storing either.
    return call_without_poisoning<Family>(capture, {width, height},
                                          [&](TavrinelCapture& h) { return capture_geometry(h, *width, *height); });
}

TAVRINEL_API std::int32_t tavrinel_camera_capture_close(TavrinelCapture* capture) noexcept {
    // Unlike the encoder closes, this one returns a status, which carries a failure of the
    // session's own close.
    return close<Family>(capture, close_capture_session);
}

TAVRINEL_API std::int32_t tavrinel_camera_capture_capture_once(const TavrinelCameraCaptureConfig* config,
                                                               std::uint32_t timeout_ms,
                                                               TavrinelCameraFrame* frame) noexcept {
    // No handle is involved, so the null checks are made by hand before the guarded body reads
    // config.
    if (any_null({config, frame})) return Family::kInvalidArgument;
    return guarded<Family>([&]() -> std::int32_t {
        auto session = device::camera::camera_open_from_config(config->camera_index, time_base_of(*config));
        if (!session.ok()) return capture_error_status(session.error());
        device::VideoCaptureSource& camera = *session.value();
        // The result is kept rather than returned at once, so that the release and the close below
        // run after a failed poll too.
        auto polled = poll_blocking(camera, timeout_ms);
        (void)camera.release_frame();
        (void)camera.close();
        // Conversion comes after the close, so it relies on the polled frame staying readable
        // without its session. Failures of the release and the close are dropped; the status tells
        // only of the poll or the conversion.
        return frame_into(std::move(polled), *frame);
    });
}

}
