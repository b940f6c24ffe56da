/* Pins the layout of the audio encoder configuration (included by layout_check.h, which defines
 * PIN, AT and SIZE). */
#ifndef TAVRINEL_LAYOUT_AUDIO_ENCODER_H
#define TAVRINEL_LAYOUT_AUDIO_ENCODER_H

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_audio_encoder_##line
#endif

SIZE(TavrinelAudioEncodeConfig, 40);
AT(TavrinelAudioEncodeConfig, codec, 0);
AT(TavrinelAudioEncodeConfig, sample_rate, 4);
AT(TavrinelAudioEncodeConfig, channels, 8);
AT(TavrinelAudioEncodeConfig, sample_format, 12);
AT(TavrinelAudioEncodeConfig, timebase, 16);
AT(TavrinelAudioEncodeConfig, bitrate, 32);

#endif
