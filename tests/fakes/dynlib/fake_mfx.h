/* The test-process side of the stand-in oneVPL runtime (fake_mfx.cpp): scripting and what it was
 * given. Plain C, for the Linux library and the Windows DLL alike. */
#ifndef TAVRINEL_FAKE_MFX_H
#define TAVRINEL_FAKE_MFX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A fresh runtime: no outputs, no failures, empty log. */
typedef void (*FakeMfxReset)(void);
/* One encoded picture to hand out per submitted surface, with its FrameType (0: as the GOP makes
 * it); in order, starting over after the last. Without any the runtime hands out four zero bytes
 * typed as the GOP makes them. */
typedef void (*FakeMfxAddOutput)(const uint8_t* bytes, uint32_t size, uint16_t frame_type);
/* The next `times` calls of the entry point answer the status instead of working (0: every call). */
typedef void (*FakeMfxFail)(const char* entry, int32_t status, uint32_t times);
/* Draining: the number of drain calls that answer a finished sync point with no data before the
 * runtime answers MFX_ERR_MORE_DATA; (uint32_t)-1: for ever. */
typedef void (*FakeMfxEmptyDrains)(uint32_t count);
/* The adapter (0..3) that is Intel's; a session on any other is refused (-1: on every one). 0 at reset. */
typedef void (*FakeMfxIntelAdapter)(int32_t index);
/* Query raises the frame's Width and Height to multiples of `alignment` (with
 * MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) and Init refuses sizes that are not; 0: as the runtime's own
 * 16. 0 at reset. */
typedef void (*FakeMfxQueryAlign)(uint16_t alignment);
/* The number of pictures the runtime holds (their surfaces locked) before it hands out the oldest;
 * draining hands them out. 0 at reset. */
typedef void (*FakeMfxHoldFrames)(uint32_t count);
/* The next `times` submissions of a surface that are given a sync point answer the warning. */
typedef void (*FakeMfxWarnFrames)(int32_t status, uint32_t times);
/* The entry points called, joined by '\n'; answers the full length. */
typedef uint32_t (*FakeMfxLog)(char* out, uint32_t capacity);
/* The mfxInitParam given to "MFXInitEx", the mfxVideoParam given to "MFXVideoENCODE_Query" / "MFXVideoENCODE_Init", or the mfxFrameSurface1
 * of "MFXVideoENCODE_EncodeFrameAsync", in call number index; "surface.bytes": the Y plane then the
 * UV plane as the runtime read them when it encoded the picture (pitch x height bytes each, the UV plane height / 2 rows).
 * Answers the bytes copied. */
typedef uint32_t (*FakeMfxRecorded)(const char* entry, uint32_t index, void* out, uint32_t size);
/* Sessions open, and whether any was closed while its encoder was still initialised. */
typedef int32_t (*FakeMfxOpenSessions)(void);
typedef int32_t (*FakeMfxUnclosedEncoders)(void);

#ifdef __cplusplus
}
#endif

#endif
