/* Pins the layouts of the MPEG-TS records (included by layout_check.h, which defines PIN, AT and
 * SIZE). C names each pin after its line, so this file's pins take a prefix of their own. */
#ifndef TAVRINEL_LAYOUT_MPEGTS_H
#define TAVRINEL_LAYOUT_MPEGTS_H

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_mpegts_##line
#endif

SIZE(TavrinelTsStream, 8);
AT(TavrinelTsStream, pid, 0);
AT(TavrinelTsStream, codec, 4);

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_##line
#endif

#endif
