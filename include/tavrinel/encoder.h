/* tavrinel: the automatic video encoder (pipeline family). Its handle is used by one thread at a
 * time and works on the caller's thread. */
#ifndef TAVRINEL_ENCODER_H
#define TAVRINEL_ENCODER_H

#include "tavrinel/gpu.h"
#include "tavrinel/pipeline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What tavrinel_auto_encoder_open opens (80 bytes).
 * codec: 0 H.264, 1 HEVC, 2 AV1, 3 VP9 (only the low 8 bits are read).
 * width, height: in pixels, both non-zero. timebase: the unit of the frames' timestamps.
 * bitrate: bits per second, 0 for the encoder's default. input_format: 0 NV12, 2 BGRA.
 * device: the caller's GPU device, lent (kind 0: none; kind 1 or 2 with a NULL handle: none).
 * keyframe_interval: in frames. rate_control_enabled bit 0 set: a rate-control override of
 * rate_control_rate bits per second and a buffer of rate_control_size bytes (only some backends
 * read it). */
typedef struct TavrinelAutoVideoEncodeConfig {
    uint32_t codec;
    uint32_t width;
    uint32_t height;
    TavrinelTimeBase timebase;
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
 * keyframe interval 1, no rate-control override. Never fails. */
TAVRINEL_API TavrinelAutoVideoEncodeConfig tavrinel_auto_video_encode_config_new(
    uint32_t codec, uint32_t width, uint32_t height, TavrinelTimeBase timebase) TAVRINEL_NOEXCEPT;
/* The same with codec H.264. */
TAVRINEL_API TavrinelAutoVideoEncodeConfig tavrinel_auto_video_encode_config_h264(
    uint32_t width, uint32_t height, TavrinelTimeBase timebase) TAVRINEL_NOEXCEPT;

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

#ifdef __cplusplus
}
#endif

#endif
