// Encode sessions: open over an automatic encoder, frames from C records or straight from capture
// handles, bytes collected, finish and close (pipeline family).

#include <optional>
#include <utility>
#include <vector>

#include "core/pixel_format.hpp"
#include "ffi/auto_encoder_handle.hpp"
#include "ffi/capture_handle.hpp"
#include "ffi/encode_session_handle.hpp"
#include "ffi/family.hpp"
#include "ffi/frame_records.hpp"
#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "ffi/pipeline_status.hpp"
#include "session/encode_session.hpp"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = PipelineFamily;
using session::EncodeSession;
using session::EncodeSessionError;

namespace {

std::int32_t session_status(const Status<EncodeSessionError>& outcome) {
    return outcome.ok() ? Family::kOk : encode_session_error_code(outcome.error());
}

std::int32_t capture_status(const Status<device::CaptureError>& outcome) {
    return outcome.ok() ? Family::kOk : capture_error_pipeline_status(outcome.error());
}

// A pixel format value that names nothing stands for one that every encoder checking a frame's
// format refuses (three-plane 4:2:0 is no input a hardware encoder takes).
constexpr PixelFormat kNoEncoderFrameFormat = PixelFormat::Yuv420Planar;

// The picture a record describes; none where the export answers invalid argument. Only the low
// byte of the pixel format counts.
std::optional<VideoFrame> frame_of(const TavrinelVideoFrame& record) {
    auto storage = video_storage_from_c(record);
    if (!storage) return std::nullopt;
    VideoFrame frame;
    frame.pts = record.pts;
    frame.duration = record.duration;
    frame.width = record.width;
    frame.height = record.height;
    frame.pixel_format = pixel_format_from_u32(record.pixel_format & 0xFFu).value_or(kNoEncoderFrameFormat);
    frame.storage = std::move(*storage);
    return frame;
}

// One frame from the capture into the session. A fault in the capture's poll or release poisons
// the capture handle, one in the write the session; the frame is released after every write
// attempt, and the session's copy of it goes last.
std::int32_t write_from_capture(TavrinelEncodeSession* session, TavrinelCapture* capture, std::uint8_t* written) noexcept {
    if (any_null({session, capture, written})) return Family::kInvalidArgument;
    if (session->poisoned != 0 || capture->poisoned != 0) return Family::kPoisoned;
    *written = 0;
    std::optional<VideoFrame> frame;
    const std::int32_t polled = guarded<Family>([&]() -> std::int32_t {
        auto next = capture->object->poll_frame();
        if (!next.ok()) return capture_error_pipeline_status(next.error());
        frame = std::move(next).value();
        return Family::kOk;
    });
    if (polled == Family::kFault) capture->poisoned = 1;
    if (polled != Family::kOk || !frame) return polled;

    const std::int32_t wrote = guarded<Family>([&] { return session_status(session->state.write_frame(*frame)); });
    const std::int32_t released = guarded<Family>([&] { return capture_status(capture->object->release_frame()); });
    if (released == Family::kFault) capture->poisoned = 1;
    if (wrote == Family::kFault) session->poisoned = 1;
    if (wrote != Family::kOk) return wrote;
    *written = 1;
    return released;
}

}  // namespace

extern "C" {

TAVRINEL_API std::int32_t tavrinel_encode_session_open(TavrinelAutoEncoder* encoder, TavrinelEncodeSession** out) noexcept {
    if (any_null({encoder, out})) return Family::kInvalidArgument;
    // The automatic encoder is consumed from here on: its encoder moves into the session or is
    // torn down, and its record goes with this call.
    std::unique_ptr<TavrinelAutoEncoder> taken(encoder);
    return open<Family>(taken.get(), out, [&]() -> Result<std::unique_ptr<TavrinelEncodeSession>, std::int32_t> {
        auto opened = EncodeSession::open(std::move(taken->object));
        if (!opened.ok()) return Err(encode_session_error_code(opened.error()));
        return std::make_unique<TavrinelEncodeSession>(std::move(opened).value());
    });
}

TAVRINEL_API std::int32_t tavrinel_encode_session_write_frame(TavrinelEncodeSession* session,
                                                              const TavrinelVideoFrame* frame) noexcept {
    return call<Family>(session, {frame}, [&](TavrinelEncodeSession& s) -> std::int32_t {
        const std::optional<VideoFrame> converted = frame_of(*frame);
        if (!converted) return Family::kInvalidArgument;
        return session_status(s.state.write_frame(*converted));
    });
}

TAVRINEL_API std::int32_t tavrinel_encode_session_write_frame_from_camera_capture(TavrinelEncodeSession* session,
                                                                                  TavrinelCapture* capture,
                                                                                  std::uint8_t* written) noexcept {
    return write_from_capture(session, capture, written);
}

TAVRINEL_API std::int32_t tavrinel_encode_session_write_frame_from_desktop_capture(TavrinelEncodeSession* session,
                                                                                   TavrinelCapture* capture,
                                                                                   std::uint8_t* written) noexcept {
    return write_from_capture(session, capture, written);
}

TAVRINEL_API std::int32_t tavrinel_encode_session_set_bitrate(TavrinelEncodeSession* session,
                                                              std::uint32_t bits_per_second) noexcept {
    return call<Family>(session, {}, [&](TavrinelEncodeSession& s) {
        return session_status(s.state.set_bitrate(bits_per_second));
    });
}

TAVRINEL_API std::int32_t tavrinel_encode_session_poll_bytes(TavrinelEncodeSession* session, std::uint8_t** data,
                                                             std::size_t* len) noexcept {
    if (any_null({session, data, len})) return Family::kInvalidArgument;
    *data = nullptr;
    *len = 0;
    return call<Family>(session, {}, [&](TavrinelEncodeSession& s) {
        std::vector<std::uint8_t> pending;
        s.state.poll_bytes(pending);
        hand_out_stream(pending, data, len);
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_encode_session_finish(TavrinelEncodeSession* session, std::uint8_t** data,
                                                         std::size_t* len) noexcept {
    if (any_null({session, data, len})) return Family::kInvalidArgument;
    // Consumed from here on, whatever the outcome.
    if (session->poisoned != 0) {
        close(session);
        return Family::kPoisoned;
    }
    return close<Family>(session, [&](TavrinelEncodeSession& s) -> std::int32_t {
        auto finished = EncodeSession::finish(std::move(s.state));
        if (!finished.ok()) return encode_session_error_code(finished.error());
        hand_out_stream(*finished, data, len);
        return Family::kOk;
    });
}

TAVRINEL_API void tavrinel_encode_session_close(TavrinelEncodeSession* session) noexcept { close(session); }

}
