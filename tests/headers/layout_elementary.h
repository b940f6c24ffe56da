/* Pins the layouts of the MP3 and WAV writers' format records (included by layout_check.h, which
 * defines PIN, AT and SIZE). C names each pin after its line, so this file's pins take a prefix of
 * their own. */
#ifndef TAVRINEL_LAYOUT_ELEMENTARY_H
#define TAVRINEL_LAYOUT_ELEMENTARY_H

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_elementary_##line
#endif

SIZE(TavrinelMp3Format, 16);
AT(TavrinelMp3Format, version, 0);
AT(TavrinelMp3Format, bitrate_kbps, 4);
AT(TavrinelMp3Format, sample_rate, 8);
AT(TavrinelMp3Format, channel_mode, 12);

SIZE(TavrinelWavFormat, 16);
AT(TavrinelWavFormat, format, 0);
AT(TavrinelWavFormat, channels, 4);
AT(TavrinelWavFormat, sample_rate, 8);
AT(TavrinelWavFormat, bits_per_sample, 12);

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_##line
#endif

#endif
