// A stand-in for Intel's media runtimes libmfx64-gen.dll and libmfxhw64.dll, strict where they
// are. Each rule names its source: the runtimes (vpl-gpu-rt, the newer one, and MediaSDK, the
// older one, both under _studio/mfx_lib), or the API's documentation (libvpl api/vpl/
// mfxstructures.h, MediaSDK doc/mediasdk-man.md).
// - every call checks its session (MFX_ERR_INVALID_HANDLE) and its pointers (MFX_ERR_NULL_PTR);
// - MFXInitEx (shared/src/libmfxsw.cpp, MFXInitEx, in both runtimes) takes API version 1.x only
//   (vpl-gpu-rt refuses a major version above 1, MediaSDK any other than 1) and one adapter per
//   implementation: MFX_IMPL_HARDWARE, MFX_IMPL_HARDWARE_ANY and MFX_IMPL_AUTO(_ANY) adapter 0,
//   MFX_IMPL_HARDWARE2..4 adapters 1..3 (trying the others for "any" is the dispatcher's work);
//   a session on an adapter that is not the machine's Intel one (scripted, 0 by default; none at
//   all for a runtime whose every adapter refuses) is refused with MFX_ERR_UNSUPPORTED; on
//   Windows a hardware session goes through Direct3D 11 alone, MFX_IMPL_VIA_D3D11 (libvpl,
//   mfx_dispatcher_vpl_msdk.cpp, LoaderCtxMSDK::GetDefaultAccelType: "Windows - D3D11 only"; the
//   dispatcher's MFXInitEx passes it, windows/main.cpp), so one asked for another way, or for none,
//   is refused with MFX_ERR_UNSUPPORTED;
// - Query "checks the validity of the fields in the input structure. Then the function returns the
//   corrected values in the output structure" (libvpl API reference, MFXVideoENCODE_Query) with
//   MFX_WRN_INCOMPATIBLE_VIDEO_PARAM; a test can have it raise the frame size to a coarser
//   alignment (fake_mfx_query_align), as an encoder whose surfaces are aligned further does, and
//   Init then refuses the size it would have corrected;
// - a surface must be at least as large as the frame Init took: "the values must be equal to or
//   larger than the initialization values" (libvpl, Configuration Parameter Constraints, ENCODE;
//   vpl-gpu-rt mfx_h264_encode_hw_utils.cpp, hevcehw_base_legacy.cpp and av1ehw_base_general.cpp,
//   CheckEncodeFrameParam: Info.Width and Info.Height against Init's, MFX_ERR_INVALID_VIDEO_PARAM);
// - Init refuses what Query would correct: sizes not multiples of 16 (mediasdk-man.md,
//   mfxFrameInfo), crops outside the frame, no system-memory input, a frame rate of 0
//   (MFX_ERR_INVALID_VIDEO_PARAM);
// - Init settles BufferSizeInKB per codec and rate control (buffer_size_kb names the runtime's
//   functions); GetVideoParam answers it through BRCParamMultiplier, rounded down, and
//   EncodeFrameAsync wants the exact size times 1000 bytes free behind the data, else
//   MFX_ERR_NOT_ENOUGH_BUFFER;
// - EncodeFrameAsync before Init answers MFX_ERR_NOT_INITIALIZED, a surface without planes or
//   with a pitch below the frame width MFX_ERR_UNDEFINED_BEHAVIOR; a surface the runtime holds is
//   marked in Data.Locked until its picture is encoded, and one still locked is refused with
//   MFX_ERR_UNDEFINED_BEHAVIOR (mfxstructures.h, mfxFrameData::Locked: while it is not zero the
//   application must not move, alter or delete the frame); the planes are read when the picture
//   is encoded, at sync time, and a runtime that holds frames answers MFX_ERR_MORE_DATA until it
//   has enough;
// - a submission may answer a warning with its sync point (MFX_WRN_INCOMPATIBLE_VIDEO_PARAM, as
//   the oneVPL encode samples expect: output with a warning is output);
// - the picture types follow the GOP: an I picture every GopPicSize frames. IdrInterval counts
//   I pictures (mfxstructures.h, mfxInfoMFX::IdrInterval): for H.264 0 makes every I picture an
//   IDR and n every (n+1)-th, for HEVC 0 only the first one and n every n-th; the AV1 encoder
//   makes every GOP's first picture a key frame whatever IdrInterval says (vpl-gpu-rt
//   av1ehw_base_general_defaults.cpp, FrameType);
// - SyncOperation on a sync point it did not hand out answers MFX_ERR_NULL_PTR (vpl-gpu-rt
//   scheduler/linux/src/mfx_scheduler_core_ischeduler.cpp, mfxSchedulerCore::Synchronize: no
//   task under that handle);
// - closing a session whose encoder is still initialised is counted.
// Busy (MFX_WRN_DEVICE_BUSY) and device-lost (MFX_ERR_DEVICE_LOST) answers are scripted.
#include "fake_mfx.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
    mfxU16 frame_type = 0;  // 0: as the GOP makes it
};

// A picture the runtime holds: the caller's surface (locked) and what it will become.
struct Held {
    mfxFrameSurface1* surface = nullptr;
    Output output;
};

struct Pending {
    mfxBitstream* bitstream = nullptr;
    std::optional<Held> picture;  // none: an empty drain answer
};

struct Session {
    int adapter = 0;
    bool initialized = false;
    mfxVideoParam params{};
    std::uint64_t buffer_kb = 0;
    std::uint64_t frames = 0;
    std::uint64_t intra = 0;
    std::deque<Held> held;
    std::map<void*, Pending> pending;  // by sync point
    int next_sync = 1;
};

struct Runtime {
    std::mutex mutex;
    std::vector<Output> outputs;
    std::size_t next_output = 0;
    std::uint32_t empty_drains = 0;
    int intel_adapter = 0;
    mfxU16 query_align = 0;  // 0: Query keeps the frame size
    std::uint32_t hold_frames = 0;
    mfxStatus warning = MFX_ERR_NONE;
    std::uint32_t warnings_left = 0;
    tavrinel::fakes::StandInRecord<mfxStatus> calls;
    std::map<void*, std::unique_ptr<Session>> sessions;
    int unclosed = 0;

    void reset() {
        outputs.clear();
        next_output = 0;
        empty_drains = 0;
        intel_adapter = 0;
        query_align = 0;
        hold_frames = 0;
        warnings_left = 0;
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

mfxStatus check_params(const mfxVideoParam& p, mfxU16 align = 16) {
    const mfxFrameInfo& f = p.mfx.FrameInfo;
    if (f.FourCC != MFX_FOURCC_NV12 || f.Width == 0 || f.Height == 0 || f.Width % align != 0 || f.Height % align != 0 ||
        f.CropW == 0 || f.CropH == 0 || f.CropX + f.CropW > f.Width || f.CropY + f.CropH > f.Height ||
        f.FrameRateExtN == 0 || f.FrameRateExtD == 0 || p.IOPattern != MFX_IOPATTERN_IN_SYSTEM_MEMORY ||
        (p.mfx.CodecId != MFX_CODEC_AVC && p.mfx.CodecId != MFX_CODEC_HEVC && p.mfx.CodecId != MFX_CODEC_AV1)) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    return MFX_ERR_NONE;
}

// The adapter an implementation value names (libmfxsw.cpp, MFXInitEx); -1: not one a hardware
// runtime takes.
int adapter_of(mfxIMPL implementation) {
    switch (implementation & (MFX_IMPL_VIA_ANY - 1)) {
        case MFX_IMPL_AUTO:
        case MFX_IMPL_AUTO_ANY:
        case MFX_IMPL_HARDWARE:
        case MFX_IMPL_HARDWARE_ANY: return 0;
        case MFX_IMPL_HARDWARE2: return 1;
        case MFX_IMPL_HARDWARE3: return 2;
        case MFX_IMPL_HARDWARE4: return 3;
        default: return -1;
    }
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// BufferSizeInKB as Init settles it, in kilobytes (the multiplier applied). Under CQP at least one
// picture's worst case: for H.264 400 bytes per macroblock of the frame (vpl-gpu-rt
// mfx_h264_enc_common_hw.cpp, GetMaxCodedFrameSizeInKB, applied in CheckVideoParamQueryLike and
// SetDefaults), for HEVC the raw 4:2:0 picture at the coded size, crops aligned to 8
// (hevcehw_base_legacy.cpp, CheckBufferSizeInKB with GetRawBytes; the same default in
// hevcehw_base_legacy_defaults.cpp, BufferSizeInKB), for AV1 the raw picture at the crop size
// times the pictures a temporal unit caches, one without B pictures (av1ehw_base_general.cpp,
// CheckBufferSizeInKB; av1ehw_base_general_defaults.cpp, BufferSizeInKB). Under CBR at least two
// average pictures and one kilobyte, the average rounded down for H.264 and up for HEVC and AV1;
// a buffer left at 0 becomes a quarter second at the peak rate, at least the initial delay
// (HEVC's and AV1's defaults; H.264's level-bound default is not modelled).
std::uint64_t buffer_size_kb(const mfxVideoParam& p) {
    const mfxInfoMFX& m = p.mfx;
    const mfxFrameInfo& f = m.FrameInfo;
    const std::uint64_t multiplier = std::max<mfxU16>(m.BRCParamMultiplier, 1);
    const std::uint64_t asked = std::uint64_t{m.BufferSizeInKB} * multiplier;
    if (m.RateControlMethod == MFX_RATECONTROL_CQP) {
        std::uint64_t floor = 0;
        if (m.CodecId == MFX_CODEC_AVC) {
            floor = ceil_div(std::uint64_t{f.Width} * f.Height / 256 * 400, 1000);
        } else if (m.CodecId == MFX_CODEC_HEVC) {
            const std::uint64_t w = (std::uint64_t{f.CropX} + f.CropW + 7) / 8 * 8;
            const std::uint64_t h = (std::uint64_t{f.CropY} + f.CropH + 7) / 8 * 8;
            floor = w * h * 3 / 2 / 1000;
        } else {
            floor = std::uint64_t{f.CropW} * f.CropH * 3 / 2 / 1000;
        }
        return std::max(asked, floor);
    }
    const std::uint64_t target = std::uint64_t{m.TargetKbps} * multiplier;
    if (asked == 0) return std::max(std::uint64_t{m.InitialDelayInKB} * multiplier, std::uint64_t{m.MaxKbps} * multiplier / 4);
    const std::uint64_t average = m.CodecId == MFX_CODEC_AVC ? target * f.FrameRateExtD / (8ull * f.FrameRateExtN)
                                                             : ceil_div(target * f.FrameRateExtD, 8ull * f.FrameRateExtN);
    return std::max(asked, 2 * average + 1);
}

// The type of the session's next picture in display order (no B pictures here).
mfxU16 next_frame_type(Session& s) {
    const mfxInfoMFX& m = s.params.mfx;
    const std::uint64_t n = s.frames++;
    if (n != 0 && (m.GopPicSize == 0 || n % m.GopPicSize != 0)) return MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF;
    const std::uint64_t k = s.intra++;
    bool idr = false;
    if (m.CodecId == MFX_CODEC_HEVC) idr = k == 0 || (m.IdrInterval != 0 && k % m.IdrInterval == 0);
    else if (m.CodecId == MFX_CODEC_AV1) idr = true;
    else idr = k % (std::uint64_t{m.IdrInterval} + 1) == 0;
    return static_cast<mfxU16>(MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF | (idr ? MFX_FRAMETYPE_IDR : 0));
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
    r.calls.record("MFXInitEx", &par, sizeof(par));
    if (session == nullptr) return MFX_ERR_NULL_PTR;
    const int adapter = adapter_of(par.Implementation);
    if (adapter < 0 || adapter != r.intel_adapter) return MFX_ERR_UNSUPPORTED;
    if ((par.Implementation & ~(MFX_IMPL_VIA_ANY - 1)) != MFX_IMPL_VIA_D3D11) return MFX_ERR_UNSUPPORTED;
    if (par.Version.Major != 1) return MFX_ERR_UNSUPPORTED;
    auto made = std::make_unique<Session>();
    made->adapter = adapter;
    *session = reinterpret_cast<mfxSession>(made.get());
    r.sessions.emplace(made.get(), std::move(made));
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXClose(mfxSession session) {
    SESSION_ENTRY("MFXClose");
    if (s->initialized) ++r.unclosed;
    for (Held& held : s->held) --held.surface->Data.Locked;
    r.sessions.erase(session);
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXQueryVersion(mfxSession session, mfxVersion* version) {
    SESSION_ENTRY("MFXQueryVersion");
    if (version == nullptr) return MFX_ERR_NULL_PTR;
    // A session opened through MFXInitEx reports API 1.255 (vpl-gpu-rt libmfxsw.cpp, MFXInitEx).
    version->Major = 1;
    version->Minor = 255;
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXQueryIMPL(mfxSession session, mfxIMPL* impl) {
    SESSION_ENTRY("MFXQueryIMPL");
    if (impl == nullptr) return MFX_ERR_NULL_PTR;
    *impl = s->adapter == 0 ? MFX_IMPL_HARDWARE : MFX_IMPL_HARDWARE2 + (s->adapter - 1);
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoENCODE_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out) {
    SESSION_ENTRY("MFXVideoENCODE_Query");
    if (in == nullptr || out == nullptr) return MFX_ERR_NULL_PTR;
    r.calls.record("MFXVideoENCODE_Query", in, sizeof(mfxVideoParam));
    if (check_params(*in) != MFX_ERR_NONE) return MFX_ERR_UNSUPPORTED;
    *out = *in;
    if (r.query_align != 0) {
        const auto raised = [&](mfxU16 side) { return static_cast<mfxU16>((side + r.query_align - 1) / r.query_align * r.query_align); };
        out->mfx.FrameInfo.Width = raised(in->mfx.FrameInfo.Width);
        out->mfx.FrameInfo.Height = raised(in->mfx.FrameInfo.Height);
        if (out->mfx.FrameInfo.Width != in->mfx.FrameInfo.Width || out->mfx.FrameInfo.Height != in->mfx.FrameInfo.Height) {
            return MFX_WRN_INCOMPATIBLE_VIDEO_PARAM;
        }
    }
    // An AV1 level the encoder does not know is cleared, and said so with a warning (vpl-gpu-rt
    // av1ehw_base_general.cpp, General::CheckAndFixLevel; the levels of av1ehw_base_constraints.h,
    // LevelIndexInTable: 2.0 to 7.3).
    const mfxU16 level = in->mfx.CodecLevel;
    if (in->mfx.CodecId == MFX_CODEC_AV1 && level != 0 && (level < 20 || level > 73 || level % 10 > 3)) {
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
    if (const mfxStatus bad = check_params(*par, std::max<mfxU16>(16, r.query_align))) return bad;
    s->initialized = true;
    s->params = *par;
    s->buffer_kb = buffer_size_kb(*par);
    s->frames = s->intra = 0;
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoENCODE_GetVideoParam(mfxSession session, mfxVideoParam* par) {
    SESSION_ENTRY("MFXVideoENCODE_GetVideoParam");
    if (par == nullptr) return MFX_ERR_NULL_PTR;
    if (!s->initialized) return MFX_ERR_NOT_INITIALIZED;
    *par = s->params;
    // Sizes and rates beyond 16 bits go through the multiplier, and the kilobytes are rounded
    // down by it (vpl-gpu-rt mfx_h264_enc_common_hw.cpp, SyncCalculableToVideoParam), while the
    // room check keeps the exact size.
    const std::uint64_t given = std::max<mfxU16>(s->params.mfx.BRCParamMultiplier, 1);
    const bool cbr = s->params.mfx.RateControlMethod == MFX_RATECONTROL_CBR;
    std::uint64_t top = s->buffer_kb;
    if (cbr) {
        top = std::max({top, std::uint64_t{s->params.mfx.TargetKbps} * given, std::uint64_t{s->params.mfx.MaxKbps} * given,
                        std::uint64_t{s->params.mfx.InitialDelayInKB} * given});
    }
    const std::uint64_t multiplier = (top + 0x10000) / 0x10000;
    par->mfx.BRCParamMultiplier = static_cast<mfxU16>(multiplier);
    par->mfx.BufferSizeInKB = static_cast<mfxU16>(s->buffer_kb / multiplier);
    if (cbr) {
        par->mfx.TargetKbps = static_cast<mfxU16>(s->params.mfx.TargetKbps * given / multiplier);
        par->mfx.MaxKbps = static_cast<mfxU16>(s->params.mfx.MaxKbps * given / multiplier);
        par->mfx.InitialDelayInKB = static_cast<mfxU16>(s->params.mfx.InitialDelayInKB * given / multiplier);
    }
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoENCODE_Close(mfxSession session) {
    SESSION_ENTRY("MFXVideoENCODE_Close");
    if (!s->initialized) return MFX_ERR_NOT_INITIALIZED;
    s->initialized = false;
    for (Held& held : s->held) --held.surface->Data.Locked;
    for (auto& [sync, pending] : s->pending) {
        if (pending.picture) --pending.picture->surface->Data.Locked;
    }
    s->held.clear();
    s->pending.clear();
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl*, mfxFrameSurface1* surface,
                                                                mfxBitstream* bs, mfxSyncPoint* syncp) {
    SESSION_ENTRY("MFXVideoENCODE_EncodeFrameAsync");
    if (bs == nullptr || syncp == nullptr) return MFX_ERR_NULL_PTR;
    if (!s->initialized) return MFX_ERR_NOT_INITIALIZED;
    // The room check of every encoder (mfx_h264_encode_hw_utils.cpp, CheckEncodeFrameParam;
    // hevcehw_base_legacy.cpp and av1ehw_base_general.cpp, the bitstream check of
    // CheckEncodeFrameParam): the offset inside the buffer, and BufferSizeInKB x 1000 bytes free
    // behind the data.
    if (bs->DataOffset > bs->MaxLength) return MFX_ERR_UNDEFINED_BEHAVIOR;
    if (std::uint64_t{bs->DataOffset} + bs->DataLength + s->buffer_kb * 1000 > bs->MaxLength) return MFX_ERR_NOT_ENOUGH_BUFFER;
    if (bs->Data == nullptr) return MFX_ERR_NULL_PTR;
    Pending pending;
    pending.bitstream = bs;
    if (surface != nullptr) {
        const mfxFrameInfo& f = surface->Info;
        const std::size_t pitch = (std::size_t{surface->Data.PitchHigh} << 16) | surface->Data.PitchLow;
        if (surface->Data.Y == nullptr || surface->Data.UV == nullptr || pitch < f.CropW) return MFX_ERR_UNDEFINED_BEHAVIOR;
        if (surface->Data.Locked != 0) return MFX_ERR_UNDEFINED_BEHAVIOR;
        if (f.Width < s->params.mfx.FrameInfo.Width || f.Height < s->params.mfx.FrameInfo.Height) return MFX_ERR_INVALID_VIDEO_PARAM;
        r.calls.record("MFXVideoENCODE_EncodeFrameAsync", surface, sizeof(mfxFrameSurface1));
        Output output = r.outputs.empty() ? Output{std::vector<std::uint8_t>(4, 0), 0}
                                          : r.outputs[r.next_output++ % r.outputs.size()];
        const mfxU16 gop_type = next_frame_type(*s);
        if (output.frame_type == 0) output.frame_type = gop_type;
        ++surface->Data.Locked;
        s->held.push_back(Held{surface, std::move(output)});
        if (s->held.size() <= r.hold_frames) return MFX_ERR_MORE_DATA;
    }
    if (!s->held.empty()) {
        pending.picture = std::move(s->held.front());
        s->held.pop_front();
    } else if (surface == nullptr) {
        if (r.empty_drains == 0) return MFX_ERR_MORE_DATA;
        if (r.empty_drains != 0xFFFFFFFFu) --r.empty_drains;
    }
    void* sync = reinterpret_cast<void*>(static_cast<std::uintptr_t>(s->next_sync++));
    s->pending[sync] = std::move(pending);
    *syncp = reinterpret_cast<mfxSyncPoint>(sync);
    if (surface != nullptr && r.warnings_left != 0) {
        --r.warnings_left;
        return r.warning;
    }
    return MFX_ERR_NONE;
}

FAKE_EXPORT mfxStatus MFX_CDECL MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint syncp, mfxU32) {
    SESSION_ENTRY("MFXVideoCORE_SyncOperation");
    const auto it = s->pending.find(syncp);
    if (it == s->pending.end()) return MFX_ERR_NULL_PTR;
    Pending done = std::move(it->second);
    s->pending.erase(it);
    if (!done.picture) return MFX_ERR_NONE;
    // The picture is encoded now: its planes are read, and the surface is let go.
    mfxFrameSurface1& surface = *done.picture->surface;
    const mfxFrameInfo& f = surface.Info;
    const std::size_t pitch = (std::size_t{surface.Data.PitchHigh} << 16) | surface.Data.PitchLow;
    std::vector<std::uint8_t> planes(surface.Data.Y, surface.Data.Y + pitch * f.Height);
    planes.insert(planes.end(), surface.Data.UV, surface.Data.UV + pitch * (f.Height / 2));
    r.calls.recorded["surface.bytes"].push_back(std::move(planes));
    --surface.Data.Locked;
    const Output& output = done.picture->output;
    mfxBitstream& bs = *done.bitstream;
    std::memcpy(bs.Data + bs.DataOffset + bs.DataLength, output.bytes.data(), output.bytes.size());
    bs.DataLength += static_cast<mfxU32>(output.bytes.size());
    bs.FrameType = output.frame_type;
    bs.TimeStamp = surface.Data.TimeStamp;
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

FAKE_EXPORT void fake_mfx_intel_adapter(std::int32_t index) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.intel_adapter = index;
}

FAKE_EXPORT void fake_mfx_query_align(std::uint16_t alignment) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.query_align = alignment;
}

FAKE_EXPORT void fake_mfx_hold_frames(std::uint32_t count) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.hold_frames = count;
}

FAKE_EXPORT void fake_mfx_warn_frames(std::int32_t status, std::uint32_t times) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.warning = static_cast<mfxStatus>(status);
    r.warnings_left = times;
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
