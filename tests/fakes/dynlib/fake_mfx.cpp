// A stand-in for Intel's oneVPL runtime libmfxhw64.dll, written from the oneVPL 2.x specification
// (the MFXInitEx, MFXVideoENCODE_* and MFXVideoCORE_SyncOperation reference), strict where the
// runtime is:
// - every call checks its session (MFX_ERR_INVALID_HANDLE) and its pointers (MFX_ERR_NULL_PTR);
// - MFXInitEx takes only a hardware implementation and version 0.0 or 2.x;
// - Init refuses what Query would correct: sizes not multiples of 16, crops outside the frame,
//   no system-memory input, a frame rate of 0 (MFX_ERR_INVALID_VIDEO_PARAM);
// - EncodeFrameAsync before Init answers MFX_ERR_NOT_INITIALIZED, a surface without planes or
//   with a pitch below the frame width MFX_ERR_UNDEFINED_BEHAVIOR, a bitstream too small for the
//   picture MFX_ERR_NOT_ENOUGH_BUFFER; each submission's output is written at sync time only;
// - SyncOperation on a sync point it did not hand out answers MFX_ERR_NULL_PTR;
// - closing a session whose encoder is still initialised is counted.
// Busy (MFX_WRN_DEVICE_BUSY) and device-lost (MFX_ERR_DEVICE_LOST) answers are scripted.
#include "fake_mfx.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/dynlib/stand_in_record.hpp"
#include "platform/decl/onevpl.hpp"

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Output {
    std::vector<std::uint8_t> bytes;
    mfxU16 frame_type = MFX_FRAMETYPE_IDR;
};

struct Pending {
    mfxBitstream* bitstream = nullptr;
    Output output;
    mfxU64 timestamp = 0;
    bool empty = false;
};

struct Session {
    bool initialized = false;
    std::map<void*, Pending> pending;  // by sync point
    int next_sync = 1;
};

struct Runtime {
    std::mutex mutex;
    std::vector<Output> outputs;
    std::size_t next_output = 0;
    std::uint32_t empty_drains = 0;
    tavrinel::fakes::StandInRecord<mfxStatus> calls;
    std::map<void*, std::unique_ptr<Session>> sessions;
    int unclosed = 0;

    void reset() {
        outputs.clear();
        next_output = 0;
        empty_drains = 0;
        calls.clear();
        unclosed = 0;
    }
};

Runtime& runtime() {
    static Runtime r;  // goes when the library is unloaded
    return r;
}

Session* session_of(Runtime& r, mfxSession session) {
    const auto it = r.sessions.find(session);
    return it == r.sessions.end() ? nullptr : it->second.get();
}

mfxStatus check_params(const mfxVideoParam& p) {
    const mfxFrameInfo& f = p.mfx.FrameInfo;
    if (f.FourCC != MFX_FOURCC_NV12 || f.Width == 0 || f.Height == 0 || f.Width % 16 != 0 || f.Height % 16 != 0 ||
        f.CropW == 0 || f.CropH == 0 || f.CropX + f.CropW > f.Width || f.CropY + f.CropH > f.Height ||
        f.FrameRateExtN == 0 || f.FrameRateExtD == 0 || p.IOPattern != MFX_IOPATTERN_IN_SYSTEM_MEMORY ||
        (p.mfx.CodecId != MFX_CODEC_AVC && p.mfx.CodecId != MFX_CODEC_HEVC && p.mfx.CodecId != MFX_CODEC_AV1)) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    return MFX_ERR_NONE;
}

#define SESSION_ENTRY(name)                                                 \
    Runtime& r = runtime();                                                 \
    std::lock_guard lock(r.mutex);                                          \
    if (const mfxStatus scripted = r.calls.enter(name)) return scripted;        \
    Session* s = session_of(r, session);                                    \
    if (s == nullptr) return MFX_ERR_INVALID_HANDLE

}  // namespace

FAKE_EXPORT mfxStatus MFX_CDECL MFXInitEx(mfxInitParam par, mfxSession* session) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    if (const mfxStatus scripted = r.calls.enter("MFXInitEx")) return scripted;
    if (session == nullptr) return MFX_ERR_NULL_PTR;
    const mfxIMPL base = par.Implementation & 0xFF;
    if (base != MFX_IMPL_HARDWARE_ANY && base != MFX_IMPL_HARDWARE && base != MFX_IMPL_AUTO_ANY) return MFX_ERR_UNSUPPORTED;
    if (par.Version.Version != 0 && par.Version.Major != 2) return MFX_ERR_UNSUPPORTED;
    auto made = std::make_unique<Session>();
    *session = reinterpret_cast<mfxSession>(made.get());
    r.sessions.emplace(made.get(), std::move(made));
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXClose(mfxSession session) {
    SESSION_ENTRY("MFXClose");
    if (s->initialized) ++r.unclosed;
    r.sessions.erase(session);
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXQueryVersion(mfxSession session, mfxVersion* version) {
    SESSION_ENTRY("MFXQueryVersion");
    if (version == nullptr) return MFX_ERR_NULL_PTR;
    version->Major = 2;
    version->Minor = 8;
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXQueryIMPL(mfxSession session, mfxIMPL* impl) {
    SESSION_ENTRY("MFXQueryIMPL");
    if (impl == nullptr) return MFX_ERR_NULL_PTR;
    *impl = MFX_IMPL_HARDWARE;
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoENCODE_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out) {
    SESSION_ENTRY("MFXVideoENCODE_Query");
    if (in == nullptr || out == nullptr) return MFX_ERR_NULL_PTR;
    r.calls.record("MFXVideoENCODE_Query", in, sizeof(mfxVideoParam));
    if (check_params(*in) != MFX_ERR_NONE) return MFX_ERR_UNSUPPORTED;
    *out = *in;
    // The hardware has no level 4.1 AV1 tier: it corrects the level and says so with a warning.
    if (in->mfx.CodecId == MFX_CODEC_AV1 && in->mfx.CodecLevel != 0) {
        out->mfx.CodecLevel = 0;
        return MFX_WRN_INCOMPATIBLE_VIDEO_PARAM;
    }
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoENCODE_Init(mfxSession session, mfxVideoParam* par) {
    SESSION_ENTRY("MFXVideoENCODE_Init");
    if (par == nullptr) return MFX_ERR_NULL_PTR;
    r.calls.record("MFXVideoENCODE_Init", par, sizeof(mfxVideoParam));
    if (s->initialized) return MFX_ERR_UNDEFINED_BEHAVIOR;
    if (const mfxStatus bad = check_params(*par)) return bad;
    s->initialized = true;
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoENCODE_Close(mfxSession session) {
    SESSION_ENTRY("MFXVideoENCODE_Close");
    if (!s->initialized) return MFX_ERR_NOT_INITIALIZED;
    s->initialized = false;
    s->pending.clear();
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl*, mfxFrameSurface1* surface,
                                                                mfxBitstream* bs, mfxSyncPoint* syncp) {
    SESSION_ENTRY("MFXVideoENCODE_EncodeFrameAsync");
    if (bs == nullptr || syncp == nullptr) return MFX_ERR_NULL_PTR;
    if (!s->initialized) return MFX_ERR_NOT_INITIALIZED;
    Pending pending;
    pending.bitstream = bs;
    if (surface == nullptr) {
        if (r.empty_drains == 0) return MFX_ERR_MORE_DATA;
        if (r.empty_drains != 0xFFFFFFFFu) --r.empty_drains;
        pending.empty = true;
    } else {
        const mfxFrameInfo& f = surface->Info;
        const std::size_t pitch = (std::size_t{surface->Data.PitchHigh} << 16) | surface->Data.PitchLow;
        if (surface->Data.Y == nullptr || surface->Data.UV == nullptr || pitch < f.CropW) return MFX_ERR_UNDEFINED_BEHAVIOR;
        r.calls.record("MFXVideoENCODE_EncodeFrameAsync", surface, sizeof(mfxFrameSurface1));
        std::vector<std::uint8_t> planes(surface->Data.Y, surface->Data.Y + pitch * f.Height);
        planes.insert(planes.end(), surface->Data.UV, surface->Data.UV + pitch * (f.Height / 2));
        r.calls.recorded["surface.bytes"].push_back(std::move(planes));
        pending.output = r.outputs.empty() ? Output{std::vector<std::uint8_t>(4, 0), MFX_FRAMETYPE_IDR}
                                           : r.outputs[r.next_output++ % r.outputs.size()];
        pending.timestamp = surface->Data.TimeStamp;
        if (pending.output.bytes.size() > bs->MaxLength - bs->DataOffset - bs->DataLength) return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    void* sync = reinterpret_cast<void*>(static_cast<std::uintptr_t>(s->next_sync++));
    s->pending[sync] = std::move(pending);
    *syncp = reinterpret_cast<mfxSyncPoint>(sync);
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint syncp, mfxU32) {
    SESSION_ENTRY("MFXVideoCORE_SyncOperation");
    const auto it = s->pending.find(syncp);
    if (it == s->pending.end()) return MFX_ERR_NULL_PTR;
    Pending done = std::move(it->second);
    s->pending.erase(it);
    if (done.empty) return MFX_ERR_NONE;
    mfxBitstream& bs = *done.bitstream;
    std::memcpy(bs.Data + bs.DataOffset + bs.DataLength, done.output.bytes.data(), done.output.bytes.size());
    bs.DataLength += static_cast<mfxU32>(done.output.bytes.size());
    bs.FrameType = done.output.frame_type;
    bs.TimeStamp = done.timestamp;
    return MFX_ERR_NONE;
}

#ifndef FAKE_MFX_WITHOUT_SET_HANDLE
FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoCORE_SetHandle(mfxSession session, mfxHandleType, mfxHDL) {
    SESSION_ENTRY("MFXVideoCORE_SetHandle");
    return MFX_ERR_UNSUPPORTED;  // system memory only here
}
#endif

// ---- The test's side (fake_mfx.h) ----

FAKE_EXPORT void fake_mfx_reset() {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.reset();
}

FAKE_EXPORT void fake_mfx_add_output(const std::uint8_t* bytes, std::uint32_t size, std::uint16_t frame_type) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.outputs.push_back(Output{std::vector<std::uint8_t>(bytes, bytes + size), frame_type});
}

FAKE_EXPORT void fake_mfx_fail(const char* entry, std::int32_t status, std::uint32_t times) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.calls.failures[entry] = {static_cast<mfxStatus>(status), times};
}

FAKE_EXPORT void fake_mfx_empty_drains(std::uint32_t count) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.empty_drains = count;
}

FAKE_EXPORT std::uint32_t fake_mfx_log(char* out, std::uint32_t capacity) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    return r.calls.copy_log(out, capacity);
}

FAKE_EXPORT std::uint32_t fake_mfx_recorded(const char* entry, std::uint32_t index, void* out, std::uint32_t size) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    return r.calls.copy_recorded(entry, index, out, size);
}

FAKE_EXPORT std::int32_t fake_mfx_open_sessions() {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    return static_cast<std::int32_t>(r.sessions.size());
}

FAKE_EXPORT std::int32_t fake_mfx_unclosed_encoders() {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    return r.unclosed;
}
