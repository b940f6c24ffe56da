#include "encoder/quicksync/onevpl_library.hpp"

#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "platform/driver_store.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/utf16.hpp"
#endif

namespace tavrinel::encoder::quicksync {

namespace {

// The variable's value as UTF-8; none when it is not set.
std::optional<std::string> search_path() {
#ifdef _WIN32
    const DWORD size = GetEnvironmentVariableW(L"ONEVPL_SEARCH_PATH", nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::u16string wide(size, u'\0');
    const DWORD written = GetEnvironmentVariableW(L"ONEVPL_SEARCH_PATH", reinterpret_cast<wchar_t*>(wide.data()), size);
    wide.resize(written < size ? written : 0);
    return platform::utf16_to_utf8_lossy(wide);
#else
    const char* value = std::getenv("ONEVPL_SEARCH_PATH");
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

#ifdef _WIN32
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kSeparator = "/";
#endif

// Intel's PCI vendor identifier as display devices' instance identifiers hold it.
constexpr std::u16string_view kIntelVendor = u"VEN_8086";

Status<OneVplError> checked(mfxStatus status, const char* call) {
    if (status < 0) return Err(OneVplError::call_failed(call, status));
    return {};
}

}  // namespace

Result<OneVplLibrary, OneVplError> OneVplLibrary::open_session(mfxIMPL implementation) {
    std::vector<std::string> tried;
    std::uint32_t load_error = 0;
    std::optional<OneVplError> refused;  // the last library's MFXInitEx refusal
    std::optional<Result<OneVplLibrary, OneVplError>> answer;
    const auto attempt = [&](const std::string& path, bool system) {
        if (answer) return;
        tried.push_back(path);
        auto module = system ? platform::DynLib::open_system(path) : platform::DynLib::open_absolute(path);
        if (!module) {
            load_error = module.error().system_code;
            return;
        }
        OneVplLibrary library(std::move(*module));
        if (auto missing = library.resolve()) {
            answer.emplace(Err(missing->with_tried(join(tried))));
        } else if (auto session = library.init_session(implementation); !session.ok()) {
            refused = session.error();
        } else {
            answer.emplace(std::move(library));
        }
    };
    const auto try_folder = [&](const std::string& folder, std::span<const char* const> names) {
        const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
        for (const char* name : names) attempt(folder + (separated ? "" : kSeparator) + name, false);
    };
    const std::span<const char* const> both(kRuntimeFileNames);
    // The caller's folder first. Only an absolute one is looked in: a relative or empty one would
    // name a folder under the current directory, where anyone could have put a library of that name.
    if (const auto folder = search_path(); folder && platform::DynLib::absolute_path(*folder)) try_folder(*folder, both);
    // Then the display driver's own runtimes; in the folder it names for the newer runtime only
    // that one is looked for (libvpl, mfx_dispatcher_vpl_loader.cpp,
    // LoaderCtxVPL::BuildListOfCandidateLibs: SearchDirForLibs with bLoadVPLOnly).
    if (!answer) {
        for (const std::string& folder : platform::driver_store_folders(kIntelVendor, u"DriverStorePathForVPL")) {
            try_folder(folder, both.first(1));
        }
    }
    if (!answer) {
        for (const std::string& folder : platform::driver_store_folders(kIntelVendor, u"DriverStorePathForMediaSDK")) {
            try_folder(folder, both);
        }
    }
    // Last the copies installed in System32 (LoaderCtxVPL::GetSearchPathsLegacy: %windir%\system32).
    for (const char* name : kRuntimeFileNames) attempt(name, true);
    if (answer) return std::move(*answer);
    if (refused) return Err(refused->with_tried(join(tried)));
    return Err(OneVplError::not_found(join(tried), load_error));
}

std::optional<OneVplError> OneVplLibrary::resolve() {
    const auto bind = [&](auto& fn, const char* name) {
        fn = module_.function<std::remove_reference_t<decltype(fn)>>(name);
        return fn != nullptr;
    };
    const char* missing = nullptr;  // static: the error keeps the name
    if (!bind(init_ex_, "MFXInitEx")) missing = "MFXInitEx";
    else if (!bind(close_, "MFXClose")) missing = "MFXClose";
    else if (!bind(query_version_, "MFXQueryVersion")) missing = "MFXQueryVersion";
    else if (!bind(query_impl_, "MFXQueryIMPL")) missing = "MFXQueryIMPL";
    else if (!bind(encode_query_, "MFXVideoENCODE_Query")) missing = "MFXVideoENCODE_Query";
    else if (!bind(encode_init_, "MFXVideoENCODE_Init")) missing = "MFXVideoENCODE_Init";
    else if (!bind(encode_get_video_param_, "MFXVideoENCODE_GetVideoParam")) missing = "MFXVideoENCODE_GetVideoParam";
    else if (!bind(encode_close_, "MFXVideoENCODE_Close")) missing = "MFXVideoENCODE_Close";
    else if (!bind(encode_frame_async_, "MFXVideoENCODE_EncodeFrameAsync")) missing = "MFXVideoENCODE_EncodeFrameAsync";
    else if (!bind(sync_operation_, "MFXVideoCORE_SyncOperation")) missing = "MFXVideoCORE_SyncOperation";
    else if (!bind(set_handle_, "MFXVideoCORE_SetHandle")) missing = "MFXVideoCORE_SetHandle";
    if (missing == nullptr) return std::nullopt;
    return OneVplError::missing_entry(missing);
}

OneVplLibrary::OneVplLibrary(OneVplLibrary&& other) noexcept
    : module_(std::move(other.module_)),
      init_ex_(other.init_ex_),
      close_(other.close_),
      query_version_(other.query_version_),
      query_impl_(other.query_impl_),
      encode_query_(other.encode_query_),
      encode_init_(other.encode_init_),
      encode_get_video_param_(other.encode_get_video_param_),
      encode_close_(other.encode_close_),
      encode_frame_async_(other.encode_frame_async_),
      sync_operation_(other.sync_operation_),
      set_handle_(other.set_handle_),
      session_(std::exchange(other.session_, nullptr)) {}

OneVplLibrary::~OneVplLibrary() {
    if (session_ != nullptr && close_ != nullptr) close_(session_);
    session_ = nullptr;
}

Status<OneVplError> OneVplLibrary::init_session(mfxIMPL implementation) {
    std::vector<mfxIMPL> candidates{implementation};
    if (implementation == MFX_IMPL_HARDWARE_ANY) {
        candidates = {MFX_IMPL_HARDWARE, MFX_IMPL_HARDWARE2, MFX_IMPL_HARDWARE3, MFX_IMPL_HARDWARE4};
    }
    mfxStatus status = MFX_ERR_UNSUPPORTED;
    for (const mfxIMPL candidate : candidates) {
        mfxInitParam params{};
        // libvpl, windows/mfx_dispatcher.cpp (InitDummySession) and windows/main.cpp (MFXInitEx
        // for MFX_ACCEL_MODE_VIA_D3D11); mfx_dispatcher_vpl_msdk.cpp: "Windows - D3D11 only".
        params.Implementation = candidate | MFX_IMPL_VIA_D3D11;
        params.Version.Major = 1;
        params.Version.Minor = 0;
        mfxSession session = nullptr;
        status = init_ex_(params, &session);
        if (status >= 0) {
            session_ = session;
            return {};
        }
    }
    return Err(OneVplError::call_failed("MFXInitEx", status));
}

Status<OneVplError> OneVplLibrary::encode_query(mfxVideoParam& params) {
    mfxVideoParam corrected = params;
    if (auto ok = checked(encode_query_(session_, &params, &corrected), "MFXVideoENCODE_Query"); !ok.ok()) return ok;
    params = corrected;
    return {};
}

Status<OneVplError> OneVplLibrary::encode_init(mfxVideoParam& params) {
    return checked(encode_init_(session_, &params), "MFXVideoENCODE_Init");
}

Result<mfxVideoParam, OneVplError> OneVplLibrary::encode_video_param() {
    mfxVideoParam params{};
    if (auto ok = checked(encode_get_video_param_(session_, &params), "MFXVideoENCODE_GetVideoParam"); !ok.ok()) {
        return Err(ok.error());
    }
    return params;
}

Status<OneVplError> OneVplLibrary::encode_close() { return checked(encode_close_(session_), "MFXVideoENCODE_Close"); }

Status<OneVplError> OneVplLibrary::sync_operation(mfxSyncPoint sync, std::uint32_t wait_ms) {
    return checked(sync_operation_(session_, sync, wait_ms), "MFXVideoCORE_SyncOperation");
}

Result<mfxIMPL, OneVplError> OneVplLibrary::query_impl() {
    mfxIMPL impl = 0;
    if (auto ok = checked(query_impl_(session_, &impl), "MFXQueryIMPL"); !ok.ok()) return Err(ok.error());
    return impl;
}

Result<mfxVersion, OneVplError> OneVplLibrary::query_version() {
    mfxVersion version{};
    if (auto ok = checked(query_version_(session_, &version), "MFXQueryVersion"); !ok.ok()) return Err(ok.error());
    return version;
}

std::pair<mfxStatus, mfxSyncPoint> OneVplLibrary::encode_frame_async(mfxFrameSurface1* surface, mfxBitstream& bitstream) {
    mfxSyncPoint sync = nullptr;
    const mfxStatus status = encode_frame_async_(session_, nullptr, surface, &bitstream, &sync);
    return {status, sync};
}

}  // namespace tavrinel::encoder::quicksync
