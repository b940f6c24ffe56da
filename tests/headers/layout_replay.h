/* Pins the layouts of the replay records (included by layout_check.h, which defines PIN, AT and
 * SIZE). C names each pin after its line, so this file's pins take a prefix of their own. */
#ifndef TAVRINEL_LAYOUT_REPLAY_H
#define TAVRINEL_LAYOUT_REPLAY_H

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_replay_##line
#endif

SIZE(TavrinelReplayRingConfig, 48);
AT(TavrinelReplayRingConfig, stream_id, 0);
AT(TavrinelReplayRingConfig, timebase, 8);
AT(TavrinelReplayRingConfig, window_ms, 24);
AT(TavrinelReplayRingConfig, byte_budget, 32);
AT(TavrinelReplayRingConfig, mode, 40);

SIZE(TavrinelStoredPacketRef, 24);
AT(TavrinelStoredPacketRef, store_id, 0);
AT(TavrinelStoredPacketRef, offset, 8);
AT(TavrinelStoredPacketRef, size, 16);

SIZE(TavrinelReplayClipPacket, 80);
AT(TavrinelReplayClipPacket, stream_id, 0);
AT(TavrinelReplayClipPacket, pts, 8);
AT(TavrinelReplayClipPacket, dts, 16);
AT(TavrinelReplayClipPacket, duration, 24);
AT(TavrinelReplayClipPacket, keyframe, 32);
AT(TavrinelReplayClipPacket, discard, 33);
AT(TavrinelReplayClipPacket, stored, 36);
AT(TavrinelReplayClipPacket, data, 40);
AT(TavrinelReplayClipPacket, len, 48);
AT(TavrinelReplayClipPacket, store_id, 56);
AT(TavrinelReplayClipPacket, offset, 64);
AT(TavrinelReplayClipPacket, size, 72);

#ifndef __cplusplus
#  undef PIN_NAME2
#  define PIN_NAME2(line) tavrinel_pin_##line
#endif

#endif
