/* The test-process side of the stand-in NVENC runtime (fake_nvenc.cpp): the exports, beside the
 * runtime's own two, through which a test scripts it and reads what it was given. Plain C, so that
 * a Windows test program drives the DLL under wine the same way. */
#ifndef TAVRINEL_FAKE_NVENC_H
#define TAVRINEL_FAKE_NVENC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Back to a fresh runtime: every codec offered (H.264, HEVC, AV1), no outputs, none held, no failures, empty
 * log, the driver at API 13.0; sessions still open stay valid. */
typedef void (*FakeNvencReset)(void);
/* What NvEncodeAPIGetMaxSupportedVersion answers: major << 4 | minor. */
typedef void (*FakeNvencSetMaxVersion)(uint32_t version);
/* The encode GUIDs the GPU lists (16 bytes each), in order. */
typedef void (*FakeNvencOfferCodecs)(const void* guids, uint32_t count);
/* One encoded picture to hand out, with the picture type the lock reports; pictures are handed
 * out in the order added, starting over after the last. Without any the runtime makes pictures
 * of the types its configuration gives (fake_nvenc.cpp). */
typedef void (*FakeNvencAddOutput)(const uint8_t* bytes, uint32_t size, uint32_t picture_type);
/* The next `count` pictures are held back: nvEncEncodePicture answers NV_ENC_ERR_NEED_MORE_INPUT
 * and hands their bitstreams out once a later picture (or the end of stream) is taken. */
typedef void (*FakeNvencHoldPictures)(uint32_t count);
/* The next `times` calls of the entry point (by its name in the function list, or
 * "NvEncodeAPICreateInstance") answer the status instead of working; times 0: every call. */
typedef void (*FakeNvencFail)(const char* entry, int32_t status, uint32_t times);
/* The entry points called, joined by '\n'; answers the full length (copies at most capacity - 1
 * bytes and a NUL). */
typedef uint32_t (*FakeNvencLog)(char* out, uint32_t capacity);
/* The structure the entry point was given in its call number `index` (0: first), as it was at the
 * call; "nvEncInitializeEncoder.encodeConfig" names the NV_ENC_CONFIG the initialise parameters
 * pointed to. Answers the bytes copied (at most size), 0 when there is no such call. */
typedef uint32_t (*FakeNvencRecorded)(const char* entry, uint32_t index, void* out, uint32_t size);
/* Sessions, registrations, mappings, bitstream buffers and locks not released yet, and those a
 * destroyed session still held. */
typedef int32_t (*FakeNvencLiveObjects)(void);
typedef int32_t (*FakeNvencLeakedObjects)(void);
/* Sessions destroyed after their Direct3D 11 device was. */
typedef int32_t (*FakeNvencDestroyedAfterDevice)(void);

#ifdef __cplusplus
}
#endif

#endif
