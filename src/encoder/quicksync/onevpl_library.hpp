#pragma once
// Intel's media runtime loaded at run time: the eleven entry points the QuickSync encoder needs,
// one session on it, and each call's failing mfxStatus as an error naming the call. Nothing of
// oneVPL is linked. Two runtimes answer to the same entry points, and as Intel's dispatcher does
// the newer one, libmfx64-gen.dll, is tried before libmfxhw64.dll in each folder: it is the only
// one for Arc and later GPUs and the only one that encodes AV1. The folders, in order: the
// absolute folder in ONEVPL_SEARCH_PATH (the caller's override), then the driver store folder that
// each present Intel display adapter's driver names for the newer runtime (its software key's
// DriverStorePathForVPL), the folder it names for the older runtime (DriverStorePathForMediaSDK),
// and System32. Never the current directory, the program's folder or PATH: a library planted
// there is not loaded.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/result.hpp"
#include "encoder/quicksync/onevpl_error.hpp"
#include "platform/decl/onevpl.hpp"
#include "platform/dyn_lib.hpp"

namespace tavrinel::encoder::quicksync {

inline constexpr const char* kRuntimeFileNames[] = {"libmfx64-gen.dll", "libmfxhw64.dll"};

class OneVplLibrary {
public:
    // The first candidate that loads and opens a session: MFXInitEx for API version 1.0 through
    // Direct3D 11, on the adapter the implementation names. A library lacking an entry point is
    // final (MissingEntry, the library let go); one on which MFXInitEx fails is let go and the next
    // candidate tried, as Intel's dispatcher does. Errors carry the candidates tried, in order:
    // NotFound when none loaded (with the last load's system code), else the last refusal,
    // CallFailed("MFXInitEx", status).
    static Result<OneVplLibrary, OneVplError> open_session(mfxIMPL implementation);

    OneVplLibrary(OneVplLibrary&& other) noexcept;
    OneVplLibrary& operator=(OneVplLibrary&&) = delete;
    // Closes the session (MFXClose, its status ignored), then frees the runtime.
    ~OneVplLibrary();

    // The parameters as the runtime corrected them replace the given ones (warnings are success).
    Status<OneVplError> encode_query(mfxVideoParam& params);
    Status<OneVplError> encode_init(mfxVideoParam& params);
    // The parameters the initialised encoder works with, its bitstream size among them.
    Result<mfxVideoParam, OneVplError> encode_video_param();
    Status<OneVplError> encode_close();
    Status<OneVplError> sync_operation(mfxSyncPoint sync, std::uint32_t wait_ms);
    Result<mfxIMPL, OneVplError> query_impl();
    Result<mfxVersion, OneVplError> query_version();
    // The raw status and the sync point, unjudged; a null surface drains.
    std::pair<mfxStatus, mfxSyncPoint> encode_frame_async(mfxFrameSurface1* surface, mfxBitstream& bitstream);

private:
    explicit OneVplLibrary(platform::DynLib module) : module_(std::move(module)) {}
    std::optional<OneVplError> resolve();
    // MFXInitEx for API version 1.0, the oldest every runtime takes (MediaSDK's refuses any other
    // major version), through Direct3D 11, whose textures the frames are and the only way Intel's
    // dispatcher opens hardware sessions on Windows. A runtime takes "any hardware adapter" as the
    // first one, so for MFX_IMPL_HARDWARE_ANY the adapters are tried in turn, as the dispatcher
    // does: MFX_IMPL_HARDWARE, then MFX_IMPL_HARDWARE2 to 4; the last refusal is answered as
    // CallFailed("MFXInitEx", status).
    Status<OneVplError> init_session(mfxIMPL implementation);

    platform::DynLib module_;
    platform::onevpl::MFXInitExFn init_ex_ = nullptr;
    platform::onevpl::MFXCloseFn close_ = nullptr;
    platform::onevpl::MFXQueryVersionFn query_version_ = nullptr;
    platform::onevpl::MFXQueryIMPLFn query_impl_ = nullptr;
    platform::onevpl::MFXVideoENCODE_QueryFn encode_query_ = nullptr;
    platform::onevpl::MFXVideoENCODE_InitFn encode_init_ = nullptr;
    platform::onevpl::MFXVideoENCODE_GetVideoParamFn encode_get_video_param_ = nullptr;
    platform::onevpl::MFXVideoENCODE_CloseFn encode_close_ = nullptr;
    platform::onevpl::MFXVideoENCODE_EncodeFrameAsyncFn encode_frame_async_ = nullptr;
    platform::onevpl::MFXVideoCORE_SyncOperationFn sync_operation_ = nullptr;
    platform::onevpl::MFXVideoCORE_SetHandleFn set_handle_ = nullptr;  // required, never called
    mfxSession session_ = nullptr;
};

}  // namespace tavrinel::encoder::quicksync
