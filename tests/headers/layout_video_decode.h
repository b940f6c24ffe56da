/* Pins the layout of the video decode configuration (included by layout_check.h, which defines
 * PIN, AT and SIZE). C names each pin after its line, so this file's pins take a prefix of their
 * own. */
#ifndef TAVRINEL_LAYOUT_VIDEO_DECODE_H
#define TAVRINEL_LAYOUT_VIDEO_DECODE_H

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_video_decode_##line
#endif

SIZE(TavrinelVideoDecodeConfig, 56);
AT(TavrinelVideoDecodeConfig, codec, 0);
AT(TavrinelVideoDecodeConfig, width, 4);
AT(TavrinelVideoDecodeConfig, height, 8);
AT(TavrinelVideoDecodeConfig, time_base, 16);
AT(TavrinelVideoDecodeConfig, flags, 32);
AT(TavrinelVideoDecodeConfig, codec_config, 40);
AT(TavrinelVideoDecodeConfig, codec_config_len, 48);
AT(TavrinelDecodedVideoFrame, pts, 0);
AT(TavrinelDecodedVideoFrame, duration, 8);
AT(TavrinelDecodedVideoFrame, width, 16);
AT(TavrinelDecodedVideoFrame, height, 20);

#endif
