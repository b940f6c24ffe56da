/* tavrinel: screen and window capture as BGRA textures on the caller's Direct3D 11 device (device
 * family). Statuses are TavrinelDeviceStatus codes; what every call answers for a NULL argument, a
 * poisoned handle and a caught fault (1, 2, 10) is stated in common.h.
 *
 * Threads: a capture handle is used by one thread at a time. Screen captures of one display
 * output share one worker thread ("tavrinel-dxgi-shared"), and screen-capture opens run one after
 * the other; window captures have no thread of their own. The caller's device is used from the
 * worker thread too: its immediate context is switched to multithread protection. */
#ifndef TAVRINEL_DESKTOP_H
#define TAVRINEL_DESKTOP_H

#include "tavrinel/gpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What tavrinel_desktop_capture_open captures (88 bytes).
 * target: 1 a window; any other value a screen.
 * monitor_index (screen): 0 the first output of gpu_device's adapter; k >= 1 the output listed at
 *   index k among the display outputs of all adapters, which must belong to that adapter.
 * time_base: reported in the description only; frames are numbered 0, 1, 2, ...
 * gpu_device: a Direct3D 11 device (kind 1), required by both targets.
 * window (window): the HWND to capture.
 * capture_cursor: only the low byte is read; non-zero includes the pointer (window only: a screen
 *   capture refuses it with 3).
 * hide_border, even_size (window only; non-zero on a screen answers 5): ask to hide the capture
 *   border; round the frame size down to even.
 * region_*: a crop rectangle, used when region_present is exactly 1 (window only: a screen
 *   capture refuses it with 3). */
typedef struct TavrinelDesktopCaptureConfig {
    uint32_t target;
    uint32_t monitor_index;
    TavrinelTimeBase time_base;
    TavrinelGpuDeviceHandle gpu_device;
    void* window;
    uint32_t capture_cursor;
    uint32_t hide_border;
    uint32_t even_size;
    uint32_t region_x;
    uint32_t region_y;
    uint32_t region_width;
    uint32_t region_height;
    uint8_t region_present;
} TavrinelDesktopCaptureConfig;

/* A screen capture (target 0) of the monitor, every other field 0. Never fails. */
TAVRINEL_API TavrinelDesktopCaptureConfig tavrinel_desktop_capture_config_screen(
    uint32_t monitor_index, TavrinelTimeBase time_base, TavrinelGpuDeviceHandle gpu_device) TAVRINEL_NOEXCEPT;

/* A window capture (target 1) of the window, every other field 0. Never fails. */
TAVRINEL_API TavrinelDesktopCaptureConfig tavrinel_desktop_capture_config_window(
    void* window, TavrinelTimeBase time_base, TavrinelGpuDeviceHandle gpu_device) TAVRINEL_NOEXCEPT;

/* Opens the capture: 0 and *out_capture, released with tavrinel_desktop_capture_close; otherwise
 * *out_capture is NULL: 3 a setting the target does not take, a system without window capture, or
 * one that refuses the cursor setting; 5 a zero-sized region (also after even rounding), window
 * NULL, no such monitor, a monitor of another adapter, no Direct3D 11 device, or the monitor
 * captured already on another device; 6 a DXGI, Direct3D or window capture failure, or a monitor
 * whose earlier captures lost it and are still open; 8 the system refused to duplicate the monitor
 * or to capture the window; 14 a region that does not fit the window. A window capture waits for
 * the system's answer to hiding the border at most 5 s (the border then stays). */
TAVRINEL_API int32_t tavrinel_desktop_capture_open(const TavrinelDesktopCaptureConfig* config,
                                                   TavrinelCapture** out_capture) TAVRINEL_NOEXCEPT;

/* The newest frame not yet handed out: *has_item 1 and the frame (storage 1, BGRA, gpu kind 0: an
 * ID3D11Texture2D on the capture's device, lent without a reference until
 * tavrinel_desktop_capture_release_frame or close), or *has_item 0. One frame at a time: a poll
 * before the release answers 6. 9 once the monitor is lost for good, the window is closed or the
 * device is removed (close and reopen it); 6 when the system fails to hand over a window's frame
 * for another reason. 14 while a window is smaller than the capture's region (frames come again
 * once it is large enough). */
TAVRINEL_API int32_t tavrinel_desktop_capture_poll_frame(TavrinelCapture* capture, TavrinelVideoFrame* frame,
                                                         uint8_t* has_item) TAVRINEL_NOEXCEPT;

/* Polls until a frame comes or timeout_ms passes (13); 0 polls once. */
TAVRINEL_API int32_t tavrinel_desktop_capture_poll_frame_blocking(TavrinelCapture* capture, uint32_t timeout_ms,
                                                                  TavrinelVideoFrame* frame) TAVRINEL_NOEXCEPT;

/* Gives back the frame handed out last (0 also when none is held). */
TAVRINEL_API int32_t tavrinel_desktop_capture_release_frame(TavrinelCapture* capture) TAVRINEL_NOEXCEPT;

/* The size of the frames: a screen's or a region's, fixed at open; for a window capture without a
 * region, the window's size as the last poll found it (each frame record carries its own size).
 * 0 with both written; a caught fault answers 10 without poisoning the handle. */
TAVRINEL_API int32_t tavrinel_desktop_capture_geometry(TavrinelCapture* capture, uint32_t* width,
                                                       uint32_t* height) TAVRINEL_NOEXCEPT;

/* Window captures: *hidden 1 when the capture border was hidden at open, else 0. A screen capture
 * answers 3 and leaves *hidden untouched. */
TAVRINEL_API int32_t tavrinel_desktop_capture_border_hidden(TavrinelCapture* capture,
                                                            uint8_t* hidden) TAVRINEL_NOEXCEPT;

/* Closes the capture and frees the handle in every case (the last screen capture of a monitor
 * waits for its worker thread to end); NULL answers 0. */
TAVRINEL_API int32_t tavrinel_desktop_capture_close(TavrinelCapture* capture) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
