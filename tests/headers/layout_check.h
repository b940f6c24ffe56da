/* Pins the size and field offsets of every public C record, compiled as C99 and as C++. The
 * numbers are the 64-bit Windows layouts that hosts are built against. */
#ifndef TAVRINEL_LAYOUT_CHECK_H
#define TAVRINEL_LAYOUT_CHECK_H

#include <stddef.h>

#include "tavrinel/tavrinel.h"

#ifdef __cplusplus
/* The condition's own text becomes the error message, so a failed build names the type, field and
   expected number. */
#  define PIN(cond) static_assert(cond, #cond)
#else
/* C99 has no static assertion: an array of negative size fails the build instead. */
#  define PIN_NAME2(line) tavrinel_pin_##line
#  define PIN_NAME(line) PIN_NAME2(line)
/* A true condition declares a type of char[1], a false one char[-1], which does not compile. C99
   does not allow a typedef name to be declared twice in one scope, so keep one pin to a line and
   give each included header its own prefix. */
#  define PIN(cond) typedef char PIN_NAME(__LINE__)[(cond) ? 1 : -1]
#endif
#define AT(type, field, offset) PIN(offsetof(type, field) == (offset))
#define SIZE(type, size) PIN(sizeof(type) == (size))

SIZE(TavrinelTimeBase, 16);
AT(TavrinelTimeBase, num, 0);
AT(TavrinelTimeBase, den, 8);

/* The two flags sit side by side at 32 and 33; padding then brings data to 40, as an 8-byte
   pointer needs. */
SIZE(TavrinelPacket, 56);
AT(TavrinelPacket, stream_id, 0);
AT(TavrinelPacket, pts, 8);
AT(TavrinelPacket, dts, 16);
AT(TavrinelPacket, duration, 24);
AT(TavrinelPacket, keyframe, 32);
AT(TavrinelPacket, discard, 33);
AT(TavrinelPacket, data, 40);
AT(TavrinelPacket, len, 48);

/* The timebase takes 16 bytes, from 8 to 24. Padding after channels brings the codec_config
   pointer to 48. */
SIZE(TavrinelStreamInfo, 64);
AT(TavrinelStreamInfo, stream_id, 0);
AT(TavrinelStreamInfo, codec, 4);
AT(TavrinelStreamInfo, timebase, 8);
AT(TavrinelStreamInfo, is_video, 24);
AT(TavrinelStreamInfo, width, 28);
AT(TavrinelStreamInfo, height, 32);
AT(TavrinelStreamInfo, sample_rate, 36);
AT(TavrinelStreamInfo, channels, 40);
AT(TavrinelStreamInfo, codec_config, 48);
AT(TavrinelStreamInfo, codec_config_len, 56);

SIZE(TavrinelPlacement, 32);
AT(TavrinelPlacement, stream_id, 0);
AT(TavrinelPlacement, dts, 8);
AT(TavrinelPlacement, offset, 16);
AT(TavrinelPlacement, size, 24);

/* This record is embedded whole in TavrinelVideoFrame, so a change of its size moves the end of
   that one too. */
SIZE(TavrinelGpuFrame, 40);
AT(TavrinelGpuFrame, kind, 0);
AT(TavrinelGpuFrame, handle, 8);
AT(TavrinelGpuFrame, handle2, 16);
AT(TavrinelGpuFrame, subresource, 24);
AT(TavrinelGpuFrame, handle3, 32);

/* The gpu member starts at 48 and takes the 40 bytes of TavrinelGpuFrame, which gives the 88. */
SIZE(TavrinelVideoFrame, 88);
AT(TavrinelVideoFrame, pts, 0);
AT(TavrinelVideoFrame, duration, 8);
AT(TavrinelVideoFrame, width, 16);
AT(TavrinelVideoFrame, height, 20);
AT(TavrinelVideoFrame, pixel_format, 24);
AT(TavrinelVideoFrame, storage, 28);
AT(TavrinelVideoFrame, data, 32);
AT(TavrinelVideoFrame, len, 40);
AT(TavrinelVideoFrame, gpu, 48);

SIZE(TavrinelCameraFrame, 48);
AT(TavrinelCameraFrame, pts, 0);
AT(TavrinelCameraFrame, duration, 8);
AT(TavrinelCameraFrame, width, 16);
AT(TavrinelCameraFrame, height, 20);
AT(TavrinelCameraFrame, pixel_format, 24);
AT(TavrinelCameraFrame, data, 32);
AT(TavrinelCameraFrame, len, 40);

/* Pins the size and the last three fields, which have the same offsets as in TavrinelCameraFrame. */
SIZE(TavrinelDecodedVideoFrame, 48);
AT(TavrinelDecodedVideoFrame, pixel_format, 24);
AT(TavrinelDecodedVideoFrame, data, 32);
AT(TavrinelDecodedVideoFrame, len, 40);

SIZE(TavrinelAudioFrame, 48);
AT(TavrinelAudioFrame, pts, 0);
AT(TavrinelAudioFrame, duration, 8);
AT(TavrinelAudioFrame, sample_rate, 16);
AT(TavrinelAudioFrame, channels, 20);
AT(TavrinelAudioFrame, sample_format, 24);
AT(TavrinelAudioFrame, data, 32);
AT(TavrinelAudioFrame, len, 40);
SIZE(TavrinelAudioCaptureConfig, 32);
AT(TavrinelAudioCaptureConfig, time_base, 8);
AT(TavrinelAudioCaptureConfig, sample_format, 24);
/* The 16-byte time base runs from 16 to 32 and sample_format follows it; padding at the end rounds
   the size up to 40, a multiple of 8. */
SIZE(TavrinelDesktopAudioCaptureConfig, 40);
AT(TavrinelDesktopAudioCaptureConfig, process_id, 8);
AT(TavrinelDesktopAudioCaptureConfig, include_process_tree, 12);
AT(TavrinelDesktopAudioCaptureConfig, time_base, 16);
AT(TavrinelDesktopAudioCaptureConfig, sample_format, 32);

SIZE(TavrinelDecodedAudioFrame, 48);
AT(TavrinelDecodedAudioFrame, sample_rate, 16);
AT(TavrinelDecodedAudioFrame, channels, 20);
AT(TavrinelDecodedAudioFrame, sample_format, 24);
AT(TavrinelDecodedAudioFrame, data, 32);
AT(TavrinelDecodedAudioFrame, len, 40);

SIZE(TavrinelAudioDecodeConfig, 48);
AT(TavrinelAudioDecodeConfig, sample_rate, 4);
AT(TavrinelAudioDecodeConfig, channels, 8);
AT(TavrinelAudioDecodeConfig, time_base, 16);
AT(TavrinelAudioDecodeConfig, codec_config, 32);
AT(TavrinelAudioDecodeConfig, codec_config_len, 40);

SIZE(TavrinelGpuAdapter, 40);
AT(TavrinelGpuAdapter, adapter_index, 0);
AT(TavrinelGpuAdapter, description, 8);
AT(TavrinelGpuAdapter, vendor_id, 16);
AT(TavrinelGpuAdapter, device_id, 20);
AT(TavrinelGpuAdapter, dedicated_video_memory, 24);
AT(TavrinelGpuAdapter, is_hardware, 32);

/* The last field starts at byte 9, yet the size is 12: the record is padded to a multiple of 4,
   and arrays of it step by 12. */
SIZE(TavrinelGpuDeviceConfig, 12);
AT(TavrinelGpuDeviceConfig, adapter_selection, 0);
AT(TavrinelGpuDeviceConfig, adapter_index, 4);
AT(TavrinelGpuDeviceConfig, video_support, 8);
AT(TavrinelGpuDeviceConfig, debug_layer, 9);

SIZE(TavrinelGpuDeviceHandle, 24);
AT(TavrinelGpuDeviceHandle, kind, 0);
AT(TavrinelGpuDeviceHandle, handle, 8);
AT(TavrinelGpuDeviceHandle, handle2, 16);

/* The embedded device handle fills bytes 24 to 48, its pinned size of 24, so window follows at
   once. A change to TavrinelGpuDeviceHandle would shift everything after it. */
SIZE(TavrinelDesktopCaptureConfig, 88);
AT(TavrinelDesktopCaptureConfig, monitor_index, 4);
AT(TavrinelDesktopCaptureConfig, time_base, 8);
AT(TavrinelDesktopCaptureConfig, gpu_device, 24);
AT(TavrinelDesktopCaptureConfig, window, 48);
AT(TavrinelDesktopCaptureConfig, capture_cursor, 56);
AT(TavrinelDesktopCaptureConfig, even_size, 64);
AT(TavrinelDesktopCaptureConfig, region_height, 80);
AT(TavrinelDesktopCaptureConfig, region_present, 84);

SIZE(TavrinelHotplugEvent, 16);
AT(TavrinelHotplugEvent, event_kind, 0);
AT(TavrinelHotplugEvent, device_kind, 4);
AT(TavrinelHotplugEvent, device_id, 8);

/* The fields of TavrinelPacket without stream_id, so each offset is 8 lower: pts at 0 instead of
   8, data at 32 instead of 40. A pointer to one record must not be passed as the other. */
SIZE(TavrinelPipelinePacket, 48);
AT(TavrinelPipelinePacket, pts, 0);
AT(TavrinelPipelinePacket, dts, 8);
AT(TavrinelPipelinePacket, duration, 16);
AT(TavrinelPipelinePacket, keyframe, 24);
AT(TavrinelPipelinePacket, discard, 25);
AT(TavrinelPipelinePacket, data, 32);
AT(TavrinelPipelinePacket, len, 40);

/* The reserved field fills the gap between codec and the timebase, which has to start at 8. */
SIZE(TavrinelPipelineStreamInfo, 48);
AT(TavrinelPipelineStreamInfo, codec, 0);
AT(TavrinelPipelineStreamInfo, reserved, 4);
AT(TavrinelPipelineStreamInfo, timebase, 8);
AT(TavrinelPipelineStreamInfo, sample_rate, 24);
AT(TavrinelPipelineStreamInfo, channels, 28);
AT(TavrinelPipelineStreamInfo, codec_config, 32);
AT(TavrinelPipelineStreamInfo, codec_config_len, 40);

/* Three 4-byte fields with no padding. */
SIZE(TavrinelEncoderSupport, 12);
AT(TavrinelEncoderSupport, backend, 0);
AT(TavrinelEncoderSupport, status, 4);
AT(TavrinelEncoderSupport, path, 8);

#include "layout_replay.h"

#include "layout_mpegts.h"

#include "layout_muxer.h"

#include "layout_elementary.h"

#include "layout_encoder.h"

#include "layout_audio_encoder.h"

#include "layout_video_decode.h"

#endif
