/*
 * Gives callers the types they need to drive a oneVPL encoder whose functions are looked up at run
 * time. Compile-time checks hold structure layouts and constants to fixed values, so headers that
 * disagree stop the build instead of corrupting memory shared with the runtime. The function
 * pointer types cover opening a session, setting a device handle, querying and initialising the
 * encoder, submitting frames and waiting on sync points.
 */
#pragma once
// The oneVPL API (the runtime libmfxhw64.dll) from Debian's libvpl-dev headers, types only:
// nothing of oneVPL is linked, its entry points are bound at run time by name. The layouts the
// library relies on are pinned to ../shared/abi-facts/onevpl.csv.

#ifndef MFX_DEPRECATED_OFF
#define MFX_DEPRECATED_OFF  // MFXInitEx is the entry point this runtime generation offers
#endif
#include <vpl/mfxsession.h>
#include <vpl/mfxvideo.h>

#include <cstddef>

namespace tavrinel::platform::onevpl {

static_assert(sizeof(mfxInitParam) == 80);
static_assert(sizeof(mfxVideoParam) == 208);
static_assert(sizeof(mfxInfoMFX) == 136);
static_assert(sizeof(mfxFrameInfo) == 68);
static_assert(sizeof(mfxFrameSurface1) == 184);
static_assert(sizeof(mfxFrameData) == 96);
static_assert(sizeof(mfxBitstream) == 72);
// The row pitch is split into two 16-bit halves that are not adjacent, so both offsets matter: a
// pitch of 70000 is PitchHigh 1 and PitchLow 4464.
static_assert(offsetof(mfxFrameData, PitchHigh) == 30);
static_assert(offsetof(mfxFrameData, TimeStamp) == 32);
static_assert(offsetof(mfxFrameData, PitchLow) == 46);
static_assert(offsetof(mfxFrameData, Y) == 48);
static_assert(offsetof(mfxFrameData, UV) == 56);
static_assert(offsetof(mfxVideoParam, AsyncDepth) == 14);
static_assert(offsetof(mfxVideoParam, mfx) == 16);
static_assert(offsetof(mfxVideoParam, IOPattern) == 186);
static_assert(offsetof(mfxInfoMFX, CodecId) == 100);
static_assert(offsetof(mfxInfoMFX, GopPicSize) == 112);
static_assert(offsetof(mfxInfoMFX, RateControlMethod) == 120);
// These two names share the same 16 bits, and RateControlMethod decides how they are read: as an
// initial delay, or as the I-frame QP under constant QP. Writing both keeps just the last value.
static_assert(offsetof(mfxInfoMFX, InitialDelayInKB) == 122 && offsetof(mfxInfoMFX, QPI) == 122);
static_assert(offsetof(mfxInfoMFX, BufferSizeInKB) == 124);
// The multiplier scales the 16-bit rate fields: 100000 kbps does not fit in TargetKbps, but 50000
// with a multiplier of 2 does.
static_assert(offsetof(mfxInfoMFX, BRCParamMultiplier) == 30 && offsetof(mfxInfoMFX, IdrInterval) == 118);
static_assert(offsetof(mfxInfoMFX, TargetKbps) == 126 && offsetof(mfxInfoMFX, QPP) == 126);
static_assert(offsetof(mfxInfoMFX, MaxKbps) == 128 && offsetof(mfxInfoMFX, QPB) == 128);
static_assert(offsetof(mfxBitstream, TimeStamp) == 32);
static_assert(offsetof(mfxBitstream, Data) == 40);
static_assert(offsetof(mfxBitstream, DataOffset) == 48);
static_assert(offsetof(mfxBitstream, DataLength) == 52);
static_assert(offsetof(mfxBitstream, MaxLength) == 56);
static_assert(offsetof(mfxBitstream, FrameType) == 62);
// Warnings are positive and errors negative, so a test for any nonzero status would treat a busy
// device as a failure.
static_assert(MFX_IMPL_HARDWARE_ANY == 4 && MFX_FRAMETYPE_IDR == 128 && MFX_WRN_DEVICE_BUSY == 2 &&
              MFX_ERR_MORE_DATA == -10);
static_assert(MFX_IMPL_VIA_ANY == 0x100 && MFX_IMPL_VIA_D3D11 == 0x300);

// The entry points, as the runtime exports them.
using MFXInitExFn = mfxStatus(MFX_CDECL*)(mfxInitParam, mfxSession*);
using MFXCloseFn = mfxStatus(MFX_CDECL*)(mfxSession);
using MFXQueryVersionFn = mfxStatus(MFX_CDECL*)(mfxSession, mfxVersion*);
using MFXQueryIMPLFn = mfxStatus(MFX_CDECL*)(mfxSession, mfxIMPL*);
using MFXVideoENCODE_QueryFn = mfxStatus(MFX_CDECL*)(mfxSession, mfxVideoParam*, mfxVideoParam*);
using MFXVideoENCODE_InitFn = mfxStatus(MFX_CDECL*)(mfxSession, mfxVideoParam*);
using MFXVideoENCODE_GetVideoParamFn = mfxStatus(MFX_CDECL*)(mfxSession, mfxVideoParam*);
using MFXVideoENCODE_CloseFn = mfxStatus(MFX_CDECL*)(mfxSession);
using MFXVideoENCODE_EncodeFrameAsyncFn = mfxStatus(MFX_CDECL*)(mfxSession, mfxEncodeCtrl*, mfxFrameSurface1*,
                                                                  mfxBitstream*, mfxSyncPoint*);
using MFXVideoCORE_SyncOperationFn = mfxStatus(MFX_CDECL*)(mfxSession, mfxSyncPoint, mfxU32);
using MFXVideoCORE_SetHandleFn = mfxStatus(MFX_CDECL*)(mfxSession, mfxHandleType, mfxHDL);

}  // namespace tavrinel::platform::onevpl
