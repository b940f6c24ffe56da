/* Pins the layout of the automatic encoder configuration (included by layout_check.h, which
 * defines PIN, AT and SIZE). */
#ifndef TAVRINEL_LAYOUT_ENCODER_H
#define TAVRINEL_LAYOUT_ENCODER_H

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_encoder_##line
#endif

SIZE(TavrinelAutoVideoEncodeConfig, 80);
AT(TavrinelAutoVideoEncodeConfig, codec, 0);
AT(TavrinelAutoVideoEncodeConfig, width, 4);
AT(TavrinelAutoVideoEncodeConfig, height, 8);
AT(TavrinelAutoVideoEncodeConfig, time_base, 16);
AT(TavrinelAutoVideoEncodeConfig, bitrate, 32);
AT(TavrinelAutoVideoEncodeConfig, input_format, 36);
AT(TavrinelAutoVideoEncodeConfig, device, 40);
AT(TavrinelAutoVideoEncodeConfig, keyframe_interval, 64);
AT(TavrinelAutoVideoEncodeConfig, rate_control_enabled, 68);
AT(TavrinelAutoVideoEncodeConfig, rate_control_rate, 72);
AT(TavrinelAutoVideoEncodeConfig, rate_control_size, 76);

#endif
