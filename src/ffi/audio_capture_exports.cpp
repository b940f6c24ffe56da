// Audio capture exports (device family): microphone and desktop audio open a WASAPI session;
// from then on both families' names are the same operations on the same handle.

#include "device/wasapi/audio_capture.hpp"
#include "ffi/device_status.hpp"
#include "ffi/family.hpp"
#include "ffi/frame_records.hpp"
#include "ffi/guard.hpp"
#include "ffi/handles.hpp"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = DeviceFamily;

// Turns C configuration records into open WASAPI sessions and hands their audio back as C records.
// A caller fills a config, opens it to get a handle, then reads the format and polls frames until
// it closes the handle. Both opens produce the same handle type, which holds its session through
// the AudioCaptureSource interface, so one set of helpers serves the microphone and the desktop
// exports. Those helpers do their work in lambdas passed to a family guard, and capture errors
// leave as status numbers through capture_error_status.
struct TavrinelAudioCapture : InterfaceHandle<device::AudioCaptureSource> {
    using InterfaceHandle::InterfaceHandle;
};

namespace {

// Written by the process-loopback config builder and compared in the desktop open, so the two must
// keep sharing this one number.
constexpr std::uint32_t kProcessLoopbackMode = 1;

TimeBase time_base_of(const TavrinelTimeBase& c) { return TimeBase{c.num, c.den}; }

// A C sample format number; values outside the enumeration are refused like S16.
SampleFormat sample_format_of(std::uint32_t value) {
    return value == TAVRINEL_SAMPLE_FORMAT_F32 ? SampleFormat::F32 : SampleFormat::S16;
}

// Last step of both opens: a capture error becomes a status number, and a session moves into a new
// handle that then owns it. The result has the type the open guard's lambda must return.
Result<std::unique_ptr<TavrinelAudioCapture>, std::int32_t> handle_of(
    Result<std::unique_ptr<device::wasapi::AudioCapture>, device::CaptureError>&& opened) {
    if (!opened.ok()) return Err(capture_error_status(opened.error()));
    return std::make_unique<TavrinelAudioCapture>(std::move(opened).value());
}

// Only reads the session's StreamInfo, so it goes through call_without_poisoning where poll uses
// call. Both outputs are written after the kind check, so a stream that is not audio leaves them
// untouched by this lambda.
std::int32_t format(TavrinelAudioCapture* handle, std::uint32_t* rate, std::uint16_t* channels) {
    return call_without_poisoning<Family>(handle, {rate, channels}, [&](TavrinelAudioCapture& h) -> std::int32_t {
        const StreamInfo& info = h.object->format();
        if (info.kind != StreamKind::Audio) return TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION;
        *rate = info.sample_rate;
        *channels = info.channels;
        return Family::kOk;
    });
}

// Three outcomes: an error returns its status, no frame ready returns kOk with has_item 0, and a
// frame returns kOk with has_item 1. A caller must therefore test has_item as well as the status
// before reading the frame.
std::int32_t poll(TavrinelAudioCapture* handle, TavrinelAudioFrame* frame, std::uint8_t* has_item) {
    return call<Family>(handle, {frame, has_item}, [&](TavrinelAudioCapture& h) -> std::int32_t {
        auto polled = h.object->poll_frame();
        if (!polled.ok()) return capture_error_status(polled.error());
        if (!polled.value()) {
            *has_item = 0;
            return Family::kOk;
        }
        // The frame is moved out of the poll result into the C record first, and the flag is
        // raised only once the record is filled.
        audio_frame_to_c(std::move(*polled.value()), *frame);
        *has_item = 1;
        return Family::kOk;
    });
}

// The session's own close result becomes the return value, so an error while stopping the capture
// still reaches the caller.
std::int32_t close_capture(TavrinelAudioCapture* handle) {
    return close<Family>(handle, [](TavrinelAudioCapture& h) -> std::int32_t {
        const auto closed = h.object->close();
        return closed.ok() ? Family::kOk : capture_error_status(closed.error());
    });
}

}  // namespace

// Entries no export reaches: the sessions behind their interface, for hosts inside the library.
namespace tavrinel::ffi {

// Keeps the CaptureError instead of turning it into a status number, and returns the session as
// its interface pointer without a C handle around it. The caller owns the session.
Result<std::unique_ptr<device::AudioCaptureSource>, device::CaptureError> open_microphone_source(
    device::DeviceSelector selector, TimeBase time_base, SampleFormat sample_format) {
    auto opened = device::wasapi::microphone_capture_open(std::move(selector), time_base, sample_format);
    if (!opened.ok()) return Err(opened.error());
    return std::unique_ptr<device::AudioCaptureSource>(std::move(opened).value());
}

Result<std::unique_ptr<device::AudioCaptureSource>, device::CaptureError> open_desktop_audio_source(
    device::wasapi::DesktopAudioSelection selection, TimeBase time_base, SampleFormat sample_format) {
    auto opened = device::wasapi::desktop_audio_capture_open(std::move(selection), time_base, sample_format);
    if (!opened.ok()) return Err(opened.error());
    return std::unique_ptr<device::AudioCaptureSource>(std::move(opened).value());
}

}  // namespace tavrinel::ffi

extern "C" {

// Device 0 stands for the default microphone and is the one value the open accepts.
TAVRINEL_API TavrinelAudioCaptureConfig tavrinel_audio_capture_config_microphone(TavrinelTimeBase time_base) noexcept {
    return TavrinelAudioCaptureConfig{0, time_base, TAVRINEL_SAMPLE_FORMAT_F32};
}

// All four leading fields are zero, which leads the open past the process branch and its device
// check to the default device.
TAVRINEL_API TavrinelDesktopAudioCaptureConfig tavrinel_desktop_audio_capture_config_loopback(
    TavrinelTimeBase time_base) noexcept {
    return TavrinelDesktopAudioCaptureConfig{0, 0, 0, 0, time_base, TAVRINEL_SAMPLE_FORMAT_F32};
}

// Stores the flag as given; the range check and the inversion happen in the open. Process 1234
// with flag 1 ends up there as ProcessLoopback{1234, 0}, because 1 ^ 1 = 0.
TAVRINEL_API TavrinelDesktopAudioCaptureConfig tavrinel_desktop_audio_capture_config_process_loopback(
    std::uint32_t process_id, std::uint8_t include_process_tree, TavrinelTimeBase time_base) noexcept {
    return TavrinelDesktopAudioCaptureConfig{kProcessLoopbackMode, 0, process_id, include_process_tree, time_base,
                                             TAVRINEL_SAMPLE_FORMAT_F32};
}

TAVRINEL_API std::int32_t tavrinel_audio_capture_open(const TavrinelAudioCaptureConfig* config,
                                                      TavrinelAudioCapture** out_handle) noexcept {
    // The config is dereferenced only inside the lambda, so the guard gets the pointer before
    // anything reads through it.
    return open<Family>(config, out_handle, [&]() -> Result<std::unique_ptr<TavrinelAudioCapture>, std::int32_t> {
        if (config->device != 0) return Err(std::int32_t{TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION});
        return handle_of(device::wasapi::microphone_capture_open(
            {device::DeviceSelector::Default{}}, time_base_of(config->time_base), sample_format_of(config->sample_format)));
    });
}

TAVRINEL_API std::int32_t tavrinel_desktop_audio_capture_open(const TavrinelDesktopAudioCaptureConfig* config,
                                                              TavrinelAudioCapture** out_handle) noexcept {
    return open<Family>(config, out_handle, [&]() -> Result<std::unique_ptr<TavrinelAudioCapture>, std::int32_t> {
        // Starts as the default device, so only the process branch has to replace it.
        device::wasapi::DesktopAudioSelection selection = device::DeviceSelector{device::DeviceSelector::Default{}};
        // The flag's range check has to come before the XOR: a flag of 2 would turn into 2 ^ 1 =
        // 3, which is neither mode.
        if (config->mode == kProcessLoopbackMode) {
            // Only 0 and 1 name one of the system's two modes.
            if (config->include_process_tree > 1) return Err(std::int32_t{TAVRINEL_DEVICE_INVALID_ARGUMENT});
            // The system's mode is the opposite bit: 0 includes the process tree, 1 excludes it.
            selection = device::wasapi::AudioCaptureTarget::ProcessLoopback{
                config->process_id, static_cast<std::uint8_t>(config->include_process_tree ^ 1u)};
        } else if (config->device != 0) {
            // The device field is looked at only outside process loopback, where a nonzero value
            // is refused before any session is opened.
            return Err(std::int32_t{TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION});
        }
        return handle_of(device::wasapi::desktop_audio_capture_open(
            std::move(selection), time_base_of(config->time_base), sample_format_of(config->sample_format)));
    });
}

TAVRINEL_API std::int32_t tavrinel_audio_capture_format(TavrinelAudioCapture* handle, std::uint32_t* out_sample_rate,
                                                        std::uint16_t* out_channels) noexcept {
    return format(handle, out_sample_rate, out_channels);
}
TAVRINEL_API std::int32_t tavrinel_desktop_audio_capture_format(TavrinelAudioCapture* handle,
                                                                std::uint32_t* out_sample_rate,
                                                                std::uint16_t* out_channels) noexcept {
    return format(handle, out_sample_rate, out_channels);
}

TAVRINEL_API std::int32_t tavrinel_audio_capture_poll_frame(TavrinelAudioCapture* handle, TavrinelAudioFrame* out_frame,
                                                            std::uint8_t* out_has_item) noexcept {
    return poll(handle, out_frame, out_has_item);
}
TAVRINEL_API std::int32_t tavrinel_desktop_audio_capture_poll_frame(TavrinelAudioCapture* handle,
                                                                    TavrinelAudioFrame* out_frame,
                                                                    std::uint8_t* out_has_item) noexcept {
    return poll(handle, out_frame, out_has_item);
}

TAVRINEL_API std::int32_t tavrinel_audio_capture_close(TavrinelAudioCapture* handle) noexcept {
    return close_capture(handle);
}
TAVRINEL_API std::int32_t tavrinel_desktop_audio_capture_close(TavrinelAudioCapture* handle) noexcept {
    return close_capture(handle);
}

}
