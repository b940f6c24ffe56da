/* tavrinel: the device export family (capture, hot-plug, GPU adapters and device).
 *
 * Statuses are TavrinelDeviceStatus codes; what every call answers for a NULL argument, a poisoned
 * handle and a caught fault (1, 2, 10) is stated in common.h. A hot-plug watcher answers 2 once it
 * has stopped: after a fault in a poll, or after its callback bridge failed.
 *
 * Threads: a capture, hot-plug watcher or GPU device handle is used by one thread at a time. The
 * GPU adapter list and the GPU device exports may be called from any thread, also concurrently:
 * each call uses platform objects of its own. A hot-plug poll that starts watching, and a camera
 * open with a camera_index above 0 (which enumerates the cameras), initialise COM for the
 * multithreaded apartment on the calling thread; on a thread already in a single-threaded
 * apartment they answer a backend failure. Audio capture and camera capture run a worker thread
 * each ("tavrinel-wasapi", "tavrinel-camera"); screen captures of one display output share one
 * ("tavrinel-dxgi-shared"), and screen-capture opens run one after the other. A hot-plug
 * callback runs on the handle's bridge thread, one call at a time, and must not unregister itself
 * or close its own handle. */
#ifndef TAVRINEL_DEVICE_H
#define TAVRINEL_DEVICE_H

#include "tavrinel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the device family. */
typedef enum TavrinelDeviceStatus {
    TAVRINEL_DEVICE_OK = 0,
    TAVRINEL_DEVICE_INVALID_ARGUMENT = 1,
    TAVRINEL_DEVICE_POISONED = 2, /* also: the hot-plug watcher has stopped */
    TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION = 3,
    TAVRINEL_DEVICE_NO_BACKEND = 4,
    TAVRINEL_DEVICE_INVALID_INPUT = 5,
    TAVRINEL_DEVICE_BACKEND_FAILURE = 6,
    TAVRINEL_DEVICE_SESSION_CLOSED = 7,
    TAVRINEL_DEVICE_ACCESS_DENIED = 8,
    TAVRINEL_DEVICE_DEVICE_LOST = 9,
    TAVRINEL_DEVICE_FAULT = 10,
    TAVRINEL_DEVICE_CALLBACK_ALREADY_REGISTERED = 11,
    TAVRINEL_DEVICE_EVENTS_GO_TO_CALLBACK = 12,
    TAVRINEL_DEVICE_TIMED_OUT = 13,
    TAVRINEL_DEVICE_REGION_OUT_OF_BOUNDS = 14
} TavrinelDeviceStatus;

/* The device family's ABI version (2). Never fails. */
TAVRINEL_API uint32_t tavrinel_device_ffi_abi_version(void) TAVRINEL_NOEXCEPT;

/* Pixel formats of frame records. */
typedef enum TavrinelPixelFormat {
    TAVRINEL_PIXEL_FORMAT_NV12 = 0,
    TAVRINEL_PIXEL_FORMAT_YUV420_PLANAR = 1,
    TAVRINEL_PIXEL_FORMAT_BGRA = 2
} TavrinelPixelFormat;

/* PCM sample formats of audio frame records, all interleaved. */
typedef enum TavrinelSampleFormat {
    TAVRINEL_SAMPLE_FORMAT_S16 = 0,
    TAVRINEL_SAMPLE_FORMAT_S32 = 1,
    TAVRINEL_SAMPLE_FORMAT_F32 = 2
} TavrinelSampleFormat;

/* The GPU block of a video frame. kind 0: a Direct3D 11 texture in handle with its subresource
 * index; kinds 1-4: one pointer in handle; kind 5: handle and handle2; kind 6: handle3; 255: a
 * frame that has no C form. The pointers are lent: valid until the frame is released. */
typedef struct TavrinelGpuFrame {
    uint32_t kind;
    void* handle;
    uint64_t handle2;
    uint32_t subresource;
    void* handle3;
} TavrinelGpuFrame;

/* A video frame (88 bytes), filled by the desktop capture polls and taken by the encode
 * session's write-frame export. storage 0: bytes in data/len and an all-zero gpu block; storage
 * 1: data NULL, len 0 and the gpu block. A filled record owns its data until
 * tavrinel_desktop_frame_free. */
typedef struct TavrinelVideoFrame {
    int64_t pts;
    int64_t duration;
    uint32_t width;
    uint32_t height;
    uint32_t pixel_format;
    uint32_t storage;
    uint8_t* data;
    size_t len;
    TavrinelGpuFrame gpu;
} TavrinelVideoFrame;

/* A camera frame in memory (48 bytes); owns its data until tavrinel_camera_frame_free. */
typedef struct TavrinelCameraFrame {
    int64_t pts;
    int64_t duration;
    uint32_t width;
    uint32_t height;
    uint32_t pixel_format;
    uint8_t* data;
    size_t len;
} TavrinelCameraFrame;

/* A block of interleaved PCM (48 bytes): the audio capture polls fill it and the audio encode
 * session's push takes it. duration counts sample frames per channel. A filled record owns its
 * data until tavrinel_audio_frame_free (or tavrinel_desktop_audio_frame_free). */
typedef struct TavrinelAudioFrame {
    int64_t pts;
    int64_t duration;
    uint32_t sample_rate;
    uint16_t channels;
    uint32_t sample_format;
    uint8_t* data;
    size_t len;
} TavrinelAudioFrame;

/* Release a frame record's data and reset data and len to NULL and 0; the record stays the
 * caller's. NULL, or a record without data, does nothing. One routine serves every frame record:
 * each keeps data at offset 32 and len at 40. */
TAVRINEL_API void tavrinel_audio_frame_free(TavrinelAudioFrame* frame) TAVRINEL_NOEXCEPT;
TAVRINEL_API void tavrinel_desktop_audio_frame_free(TavrinelAudioFrame* frame) TAVRINEL_NOEXCEPT;
TAVRINEL_API void tavrinel_camera_frame_free(TavrinelCameraFrame* frame) TAVRINEL_NOEXCEPT;
TAVRINEL_API void tavrinel_desktop_frame_free(TavrinelVideoFrame* frame) TAVRINEL_NOEXCEPT;

/* Microphone capture (32 bytes): device must be 0 (the default capture
 * endpoint); time_base is reported in the description (den non-zero); sample_format must be
 * TAVRINEL_SAMPLE_FORMAT_F32. */
typedef struct TavrinelAudioCaptureConfig {
    uint32_t device;
    TavrinelTimeBase time_base;
    uint32_t sample_format;
} TavrinelAudioCaptureConfig;

/* Desktop audio. mode 1: process loopback of process_id, include_process_tree 1 capturing only
 * that process and its descendants, 0 everything except them (any other value answers 1 at the open,
 * which opens nothing); any other mode: the loopback of the default render endpoint (device must
 * be 0). time_base and sample_format as for the microphone. */
typedef struct TavrinelDesktopAudioCaptureConfig {
    uint32_t mode;
    uint32_t device;
    uint32_t process_id;
    uint8_t include_process_tree;
    TavrinelTimeBase time_base;
    uint32_t sample_format;
} TavrinelDesktopAudioCaptureConfig;

/* An audio capture session; opened by either family, used and closed by either family's names. */
typedef struct TavrinelAudioCapture TavrinelAudioCapture;

/* Configurations with every field set: device 0, the time base, sample_format F32. */
TAVRINEL_API TavrinelAudioCaptureConfig tavrinel_audio_capture_config_microphone(TavrinelTimeBase time_base) TAVRINEL_NOEXCEPT;
TAVRINEL_API TavrinelDesktopAudioCaptureConfig tavrinel_desktop_audio_capture_config_loopback(TavrinelTimeBase time_base) TAVRINEL_NOEXCEPT;
TAVRINEL_API TavrinelDesktopAudioCaptureConfig tavrinel_desktop_audio_capture_config_process_loopback(
    uint32_t process_id, uint8_t include_process_tree, TavrinelTimeBase time_base) TAVRINEL_NOEXCEPT;

/* Open a session; blocks until capture has started. On success *out_handle is released with
 * tavrinel_audio_capture_close; on failure it is NULL: 3 device other than 0, sample format other
 * than F32 or an endpoint format that is not 32-bit float; 5 zero time-base denominator; 6 audio
 * service failure or failed process-loopback activation; 8 no default endpoint; 13 the start (or
 * the activation) did not complete in time. */
TAVRINEL_API int32_t tavrinel_audio_capture_open(const TavrinelAudioCaptureConfig* config,
                                                 TavrinelAudioCapture** out_handle) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_desktop_audio_capture_open(const TavrinelDesktopAudioCaptureConfig* config,
                                                         TavrinelAudioCapture** out_handle) TAVRINEL_NOEXCEPT;

/* The session's sample rate and channel count, which every polled block carries too. 0 with
 * both written; a caught fault answers 10 without poisoning the handle. */
TAVRINEL_API int32_t tavrinel_audio_capture_format(TavrinelAudioCapture* handle, uint32_t* out_sample_rate,
                                                   uint16_t* out_channels) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_desktop_audio_capture_format(TavrinelAudioCapture* handle, uint32_t* out_sample_rate,
                                                           uint16_t* out_channels) TAVRINEL_NOEXCEPT;

/* The oldest captured block: *has_item 1 and the record filled (F32 samples owned by the caller
 * until tavrinel_audio_frame_free; pts counts sample frames from the start), or *has_item 0 and
 * the record untouched. 9 once the device failed and every block before it was polled. */
TAVRINEL_API int32_t tavrinel_audio_capture_poll_frame(TavrinelAudioCapture* handle, TavrinelAudioFrame* out_frame,
                                                       uint8_t* out_has_item) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_desktop_audio_capture_poll_frame(TavrinelAudioCapture* handle,
                                                               TavrinelAudioFrame* out_frame,
                                                               uint8_t* out_has_item) TAVRINEL_NOEXCEPT;

/* Stops capture, joins its thread and releases the handle. NULL answers 0. */
TAVRINEL_API int32_t tavrinel_audio_capture_close(TavrinelAudioCapture* handle) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_desktop_audio_capture_close(TavrinelAudioCapture* handle) TAVRINEL_NOEXCEPT;

/* One audio-endpoint change (16 bytes). event_kind: 0 added, 1 removed, 2 default changed,
 * 3 state changed. device_kind: 3 capture endpoint, 4 render endpoint. device_id: the
 * NUL-terminated device identifier ("wasapi:..."), or NULL when the event has none. A polled
 * record owns its text until tavrinel_device_hotplug_event_free; a record passed to the callback
 * lives only during the call. */
typedef struct TavrinelHotplugEvent {
    uint32_t event_kind;
    uint32_t device_kind;
    char* device_id;
} TavrinelHotplugEvent;

/* Releases an event's device identifier text and resets it to NULL. NULL does nothing. */
TAVRINEL_API void tavrinel_device_hotplug_event_free(TavrinelHotplugEvent* event) TAVRINEL_NOEXCEPT;

/* An audio-endpoint watcher. Opened pending: nothing watches until the first poll (which starts
 * watching on the polling thread) or a callback registration (which starts the thread
 * "tavrinel-device-hotplug-bridge"). Changes before then are not reported. */
typedef struct TavrinelDeviceHotplug TavrinelDeviceHotplug;

/* Called on the bridge thread with each event, one at a time, in order. The record and its text
 * live only during the call. The callback must not unregister or close its own handle. */
typedef void (*TavrinelHotplugCallback)(void* user_data, const TavrinelHotplugEvent* event);

/* Opens a watcher for the device classes (3 audio capture endpoints, 4 audio render endpoints).
 * Only the low 8 bits of each value are kept: 259 or -253 watch class 3, and a value whose low
 * byte is neither 3 nor 4 is kept and refused by the first poll. classes may be NULL with count 0
 * (every poll then answers 5). A value of exactly 255 answers 5 (511 does not: it is kept as 255).
 * On success *out_handle is released with tavrinel_device_hotplug_close; on failure it is NULL. */
TAVRINEL_API int32_t tavrinel_device_hotplug_open(const int32_t* classes, size_t count,
                                                  TavrinelDeviceHotplug** out_handle) TAVRINEL_NOEXCEPT;

/* The oldest unpolled event: *has_event 1 and the record filled (its text owned by the caller
 * until tavrinel_device_hotplug_event_free), or *has_event 0. The first poll starts watching:
 * 5 for no classes, 3 for a class other than 3 or 4, 6 when the system's audio service fails
 * (the next poll tries again). 12 while a callback is registered; 2 once the watcher stopped. */
TAVRINEL_API int32_t tavrinel_device_hotplug_poll_event(TavrinelDeviceHotplug* handle, TavrinelHotplugEvent* event,
                                                        uint8_t* has_event) TAVRINEL_NOEXCEPT;

/* Delivers every later event to callback(user_data, event) on a thread of its own; events queued
 * for polling are dropped. 11 when a callback is already registered, 6 when the thread cannot
 * start, 2 once the watcher stopped. A bridge that cannot watch (bad classes, no audio service)
 * stops the watcher. */
TAVRINEL_API int32_t tavrinel_device_hotplug_register_callback(TavrinelDeviceHotplug* handle,
                                                               TavrinelHotplugCallback callback,
                                                               void* user_data) TAVRINEL_NOEXCEPT;

/* Stops and joins the bridge thread (waiting for a callback in progress); the next poll watches
 * afresh. 0 also when no callback was registered; 10 when the bridge had failed. */
TAVRINEL_API int32_t tavrinel_device_hotplug_unregister_callback(TavrinelDeviceHotplug* handle) TAVRINEL_NOEXCEPT;

/* Stops watching and releases the handle, which is freed whatever the answer: 0, 6 when the
 * system refused to unregister the watcher, 10 when the bridge had failed. NULL answers 0. */
TAVRINEL_API int32_t tavrinel_device_hotplug_close(TavrinelDeviceHotplug* handle) TAVRINEL_NOEXCEPT;

/* A capture session (camera or desktop) behind one handle. One thread at a time. */
typedef struct TavrinelCapture TavrinelCapture;

/* Which camera to open. camera_index 0: the default camera (the first one enumerated); k > 0:
 * the camera listed at enumeration position k. time_base goes into the session's description
 * unchecked. */
typedef struct TavrinelCameraCaptureConfig {
    uint32_t camera_index;
    TavrinelTimeBase time_base;
} TavrinelCameraCaptureConfig;

/* The configuration holding both values as given. Never fails. */
TAVRINEL_API TavrinelCameraCaptureConfig tavrinel_camera_capture_config_default(
    uint32_t camera_index, TavrinelTimeBase time_base) TAVRINEL_NOEXCEPT;

/* Opens the camera and waits until it has agreed to deliver NV12 or BGRA at a known size (not
 * for a first frame): 0 and the handle, released with tavrinel_camera_capture_close, or the
 * failure's status with *out_capture NULL: 3 the camera takes neither NV12 nor BGRA; 4 no Media
 * Foundation on the machine; 5 no such camera (none at all for index 0); 6 the camera or Media
 * Foundation failed. A camera that another application is using still opens: its polls then
 * answer 8. */
TAVRINEL_API int32_t tavrinel_camera_capture_open(const TavrinelCameraCaptureConfig* config,
                                                  TavrinelCapture** out_capture) TAVRINEL_NOEXCEPT;

/* The oldest of the newest four frames: *has_frame 1 and the frame, its data owned by the caller
 * until tavrinel_camera_frame_free, or *has_frame 0 when none is queued yet. Once the camera has
 * stopped delivering and every queued frame was taken: 8 when another application is using the
 * camera (it would not start streaming), 9 when it failed or was removed. On a failure *frame and
 * *has_frame are left as they were. */
TAVRINEL_API int32_t tavrinel_camera_capture_poll_frame(TavrinelCapture* capture,
                                                        TavrinelCameraFrame* frame,
                                                        uint8_t* has_frame) TAVRINEL_NOEXCEPT;

/* Polls as tavrinel_camera_capture_poll_frame does, every 4 ms at most, until a frame comes or
 * timeout_ms passes (0 polls once): 0 with *frame filled, its data owned by the caller until
 * tavrinel_camera_frame_free; 13 when no frame came in time; 8 or 9 as the poll. On a failure
 * *frame is left as it was. */
TAVRINEL_API int32_t tavrinel_camera_capture_poll_frame_blocking(
    TavrinelCapture* capture, uint32_t timeout_ms, TavrinelCameraFrame* frame) TAVRINEL_NOEXCEPT;

/* Gives back the frame polled last (camera frames are copies: nothing is held). */
TAVRINEL_API int32_t tavrinel_camera_capture_release_frame(TavrinelCapture* capture) TAVRINEL_NOEXCEPT;

/* The session's picture size, fixed at open. 0 with both written; a caught fault answers 10
 * without poisoning the handle. */
TAVRINEL_API int32_t tavrinel_camera_capture_geometry(TavrinelCapture* capture, uint32_t* width,
                                                      uint32_t* height) TAVRINEL_NOEXCEPT;

/* Closes the session and frees the handle in every case; NULL answers 0. */
TAVRINEL_API int32_t tavrinel_camera_capture_close(TavrinelCapture* capture) TAVRINEL_NOEXCEPT;

/* Opens the camera (answering as tavrinel_camera_capture_open), waits up to timeout_ms for one
 * frame as tavrinel_camera_capture_poll_frame_blocking does, and closes it again; no handle is
 * left behind. 0 with *frame filled, its data owned by the caller until
 * tavrinel_camera_frame_free; 13 when no frame came in time, 8 or 9 as the poll; *frame is left
 * as it was on every failure. 1 for a NULL config or frame; 10 for a caught fault. */
TAVRINEL_API int32_t tavrinel_camera_capture_capture_once(const TavrinelCameraCaptureConfig* config,
                                                          uint32_t timeout_ms,
                                                          TavrinelCameraFrame* frame) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
