/* Pins the layouts of the generic muxer's track records (included by layout_check.h, which
 * defines PIN, AT and SIZE, and pins TavrinelPlacement). C names each pin after its line, so this
 * file's pins take a prefix of their own. */
#ifndef TAVRINEL_LAYOUT_MUXER_H
#define TAVRINEL_LAYOUT_MUXER_H

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_muxer_##line
#endif

SIZE(TavrinelAudioTrackConfig, 48);
AT(TavrinelAudioTrackConfig, stream_id, 0);
AT(TavrinelAudioTrackConfig, codec, 4);
AT(TavrinelAudioTrackConfig, timebase, 8);
AT(TavrinelAudioTrackConfig, sample_rate, 24);
AT(TavrinelAudioTrackConfig, channels, 28);
AT(TavrinelAudioTrackConfig, codec_config, 32);
AT(TavrinelAudioTrackConfig, codec_config_len, 40);

SIZE(TavrinelVideoTrackConfig, 48);
AT(TavrinelVideoTrackConfig, stream_id, 0);
AT(TavrinelVideoTrackConfig, codec, 4);
AT(TavrinelVideoTrackConfig, timebase, 8);
AT(TavrinelVideoTrackConfig, width, 24);
AT(TavrinelVideoTrackConfig, height, 28);
AT(TavrinelVideoTrackConfig, codec_config, 32);
AT(TavrinelVideoTrackConfig, codec_config_len, 40);

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_##line
#endif

#endif
