/* tavrinel: the automatic video encoder and the encode sessions that turn its packets into
 * fragmented MP4 (pipeline family). Each handle is used by one thread at a time and works on the
 * caller's thread. Statuses are TavrinelPipelineStatus codes; what every call answers for a NULL
 * argument, a poisoned handle and a caught fault is stated in common.h. */
#ifndef TAVRINEL_ENCODER_H
#define TAVRINEL_ENCODER_H

#include "tavrinel/gpu.h"
#include "tavrinel/pipeline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What tavrinel_auto_encoder_open opens (80 bytes).
 * codec: 0 H.264, 1 HEVC, 2 AV1, 3 VP9 (only the low 8 bits are read).
 * width, height: in pixels, both non-zero. time_base: the unit of the frames' timestamps.
 * bitrate: bits per second, 0 for the encoder's default. input_format: 0 NV12, 2 BGRA.
 * device: the caller's GPU device, lent (kind 0: none; kind 1 or 2 with a NULL handle: none).
 * keyframe_interval (in frames) and the rate-control override (rate_control_enabled bit 0,
 * rate_control_rate in bits per second, rate_control_size in bytes) are read by no encoder the
 * automatic encoder opens: the platform's encoders place keyframes and control the rate as they
 * choose, whatever these fields hold. */
typedef struct TavrinelAutoVideoEncodeConfig {
    uint32_t codec;
    uint32_t width;
    uint32_t height;
    TavrinelTimeBase time_base;
    uint32_t bitrate;
    uint8_t input_format;
    TavrinelGpuDeviceHandle device;
    uint32_t keyframe_interval;
    uint8_t rate_control_enabled;
    uint32_t rate_control_rate;
    uint32_t rate_control_size;
} TavrinelAutoVideoEncodeConfig;

/* An open video encoder, consumed by an encode session or released by
 * tavrinel_auto_encoder_close. */
typedef struct TavrinelAutoEncoder TavrinelAutoEncoder;

/* A configuration with every option at its default: bitrate 0, input format NV12, no device,
 * keyframe interval 1 (unread, as said above), no rate-control override. Never fails. */
TAVRINEL_API TavrinelAutoVideoEncodeConfig tavrinel_auto_video_encode_config_new(
    uint32_t codec, uint32_t width, uint32_t height, TavrinelTimeBase time_base) TAVRINEL_NOEXCEPT;
/* The same with codec H.264. */
TAVRINEL_API TavrinelAutoVideoEncodeConfig tavrinel_auto_video_encode_config_h264(
    uint32_t width, uint32_t height, TavrinelTimeBase time_base) TAVRINEL_NOEXCEPT;

/* Opens the platform's encoder: on a Direct3D 11 device its hardware encoder taking the device's
 * textures; with a Direct3D 12 device through a BGRA texture shared with a Direct3D 11 device;
 * otherwise (and after either failed) an encoder fed with NV12 frames in memory. *out is set to
 * NULL first and receives a handle owned by the caller until tavrinel_auto_encoder_close (or
 * until an encode session takes it over). 0 ok; 1 config or out NULL; 3 no backend; 4 codec,
 * input format or device not supported; 5 zero size or invalid input; 6 the platform's encoder
 * failed; 12 fault caught. */
TAVRINEL_API int32_t tavrinel_auto_encoder_open(const TavrinelAutoVideoEncodeConfig* config,
                                                TavrinelAutoEncoder** out) TAVRINEL_NOEXCEPT;

/* Releases the encoder and the handle; packets not polled are lost. NULL does nothing. Not to be
 * called on a handle an encode session has taken over. */
TAVRINEL_API void tavrinel_auto_encoder_close(TavrinelAutoEncoder* encoder) TAVRINEL_NOEXCEPT;

/* An encode session: frames through an automatic encoder into one fragmented MP4 byte stream
 * with one video track. Released by tavrinel_encode_session_finish or
 * tavrinel_encode_session_close.
 *
 * Besides the answers common.h states for every handle (1, 2, 12), a call's failures are: 3-7
 * the encoder's (no backend, unsupported, invalid input, backend failure, closed), 8-10 the MP4
 * writer's (refused track, refused sample, invalid data), 11 any other session failure; a failed
 * write leaves the session usable. */
typedef struct TavrinelEncodeSession TavrinelEncodeSession;

/* Opens a session over the encoder, which it takes over whatever the answer (except 1): the
 * encoder handle must not be used or closed afterwards. *out is set to NULL first and receives a
 * session on 0. 1 encoder or out NULL (the encoder stays the caller's); 8-10 the MP4 writer
 * refused the encoder's track; 12 fault caught. */
TAVRINEL_API int32_t tavrinel_encode_session_open(TavrinelAutoEncoder* encoder,
                                                  TavrinelEncodeSession** out) TAVRINEL_NOEXCEPT;

/* Encodes one frame and writes every packet the encoder has ready. Bytes in memory (storage other
 * than 1) are copied before the call returns; data NULL with len 0 is an empty picture, NULL
 * with a length answers 1. storage 1: the gpu block's kind 0 (a Direct3D 11 texture with its
 * subresource), kinds 1-4 (handle) and 5 (handle and handle2) need their pointers, kind 6 takes
 * handle3 as it is; a missing pointer or a kind above 6 answers 1. The texture stays the
 * caller's. Only the low 8 bits of pixel_format are read. A failure means the frame was not
 * taken: it may be written again. When the packets of a frame taken by an earlier call could not
 * be read back or written, the next write (or tavrinel_encode_session_finish) answers that
 * failure and takes no frame. */
TAVRINEL_API int32_t tavrinel_encode_session_write_frame(TavrinelEncodeSession* session,
                                                         const TavrinelVideoFrame* frame) TAVRINEL_NOEXCEPT;

/* Polls the capture once and, when it has a new frame, encodes it as
 * tavrinel_encode_session_write_frame does, then gives the frame back to the capture whatever the
 * write's outcome. *out_written is 1 when a frame was written, else 0 (untouched when the call
 * answers 1 or 2). No new frame: 0 with *out_written 0. A poisoned capture handle answers 2; a
 * capture failure answers 3-7 or 11; a fault inside the capture poisons the capture handle. After
 * a successful write the answer is the release's; after a failed write, the write's, and the frame
 * was not taken (an earlier frame's failure answered first, as tavrinel_encode_session_write_frame
 * does). */
TAVRINEL_API int32_t tavrinel_encode_session_write_frame_from_camera_capture(
    TavrinelEncodeSession* session, TavrinelCapture* capture, uint8_t* out_written) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_encode_session_write_frame_from_desktop_capture(
    TavrinelEncodeSession* session, TavrinelCapture* capture, uint8_t* out_written) TAVRINEL_NOEXCEPT;

/* Changes the encoder's bitrate; no encoder of this library changes it while running, so every
 * session answers 4. */
TAVRINEL_API int32_t tavrinel_encode_session_set_bitrate(TavrinelEncodeSession* session,
                                                         uint32_t bits_per_second) TAVRINEL_NOEXCEPT;

/* The bytes written since the last collection: *data (owned by the caller until
 * tavrinel_buffer_free(*data, *len)) and *len, or NULL and 0 when there are none (also before
 * the encoder's first packet, which writes the initialisation segment). *data and *len are set
 * to NULL and 0 before anything else but a NULL check. */
TAVRINEL_API int32_t tavrinel_encode_session_poll_bytes(TavrinelEncodeSession* session, uint8_t** data,
                                                        size_t* len) TAVRINEL_NOEXCEPT;

/* Ends the input, writes what the encoder still holds, closes every fragment and hands over every
 * byte not yet collected (as tavrinel_encode_session_poll_bytes; NULL and 0 when there are none).
 * The session is released on every answer but 1 (a NULL data or len leaves it open, to be closed).
 * On failure *data and *len are not written and the bytes are lost; a poisoned session answers 2. */
TAVRINEL_API int32_t tavrinel_encode_session_finish(TavrinelEncodeSession* session, uint8_t** data,
                                                    size_t* len) TAVRINEL_NOEXCEPT;

/* Releases the session, poisoned or not; bytes not collected are lost. NULL does nothing. Not to
 * be called after tavrinel_encode_session_finish. */
TAVRINEL_API void tavrinel_encode_session_close(TavrinelEncodeSession* session) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
