// The support probe through the shared library with the stand-in NVENC and oneVPL runtimes (under
// wine: nvEncodeAPI64.dll in the program's folder, where the library's search finds it, and
// libmfxhw64.dll beside it, where the library must not take it, then copied into System32, where
// it must; on Linux: the stand-in loaded first, which the library's load of the bare name then
// finds). Under wine, whose Direct3D 11 reports an NVIDIA adapter, the NVENC open runs through the
// stand-in and the probe answers what the stand-in does; on Linux no device is made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/dynlib/fake_mfx.h"
#include "fakes/dynlib/fake_nvenc.h"
#include "tavrinel/tavrinel.h"

#ifdef _WIN32
#include <windows.h>

#include <d3d11.h>

// Beside the program, loaded by file name.
#define TAVRINEL_FAKE_NVENC nullptr
#else
#include <dlfcn.h>
#endif

namespace {

// The stand-in runtime of that file name beside the program (Windows), or built at that path (Linux).
void* load_stand_in([[maybe_unused]] const wchar_t* file_name, [[maybe_unused]] const char* path) {
#ifdef _WIN32
    return reinterpret_cast<void*>(LoadLibraryExW(file_name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR));
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

template <class Fn>
Fn bind(void* library, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)));
#else
    return reinterpret_cast<Fn>(dlsym(library, name));
#endif
}

template <class Log>
std::vector<std::string> calls(Log log) {
    std::string joined(log(nullptr, 0) + 1, '\0');
    log(joined.data(), static_cast<std::uint32_t>(joined.size()));
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < joined.size() && joined[at] != '\0') {
        std::size_t end = joined.find_first_of("\n", at);
        if (end == std::string::npos) end = joined.find('\0', at);
        out.push_back(joined.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

#ifdef _WIN32
// What this machine's Direct3D 11 answers to the device and the two NV12 textures the NVENC
// encoder makes first (staging with CPU write; default usage bound to nothing), to name the step an
// open that never reached the runtime stopped at.
std::string nv12_staging_answer() {
    ID3D11Device* device = nullptr;
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device,
                                   nullptr, nullptr);
    if (FAILED(hr)) return "D3D11CreateDevice " + std::to_string(static_cast<unsigned long>(hr));
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 64;
    desc.Height = 64;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    std::string answer;
    for (const bool staging : {true, false}) {
        desc.Usage = staging ? D3D11_USAGE_STAGING : D3D11_USAGE_DEFAULT;
        desc.CPUAccessFlags = staging ? D3D11_CPU_ACCESS_WRITE : 0;
        desc.BindFlags = 0;
        ID3D11Texture2D* texture = nullptr;
        hr = device->CreateTexture2D(&desc, nullptr, &texture);
        if (texture != nullptr) texture->Release();
        answer += std::string(staging ? "NV12 staging texture " : "; NV12 default texture ") +
                  std::to_string(static_cast<unsigned long>(hr));
    }
    device->Release();
    return answer;
}
#else
std::string nv12_staging_answer() { return "the bare stand-in makes no device"; }
#endif

TEST(VendorRuntimeThroughTheLibrary, TheNvencEntryOfTheProbeReachesTheStandInRuntime) {
    void* library = load_stand_in(L"nvEncodeAPI64.dll", TAVRINEL_FAKE_NVENC);
    ASSERT_NE(library, nullptr);
    const auto log = bind<FakeNvencLog>(library, "fake_nvenc_log");
    const auto live = bind<FakeNvencLiveObjects>(library, "fake_nvenc_live_objects");
    ASSERT_TRUE(log != nullptr && live != nullptr);

    TavrinelEncoderSupport* entries = nullptr;
    std::size_t count = 0;
    ASSERT_EQ(tavrinel_encoder_support_at(0, 64, 64, &entries, &count), 0);
    ASSERT_EQ(count, 6u);
    const TavrinelEncoderSupport nvenc = entries[1];
    tavrinel_encoder_support_free(entries, count);
    EXPECT_EQ(nvenc.backend, 1u);

    const auto seen = calls(log);
    const auto called = [&](const char* entry) { return std::find(seen.begin(), seen.end(), entry) != seen.end(); };
    // Wine makes the device and both NV12 textures, and its adapter is NVIDIA's.
    if (std::getenv("TAVRINEL_UNDER_WINE") != nullptr) {
        EXPECT_EQ(nvenc.status, 0u) << nv12_staging_answer();
    }
    if (nvenc.status == 0) {
        // The open ran through the runtime and the probe tore it down again.
        EXPECT_EQ(nvenc.path, 3u);
        EXPECT_TRUE(called("NvEncodeAPIGetMaxSupportedVersion"));
        EXPECT_TRUE(called("nvEncInitializeEncoder"));
        EXPECT_TRUE(called("nvEncRegisterResource"));
        EXPECT_TRUE(called("nvEncDestroyEncoder"));
    } else {
        // No Direct3D 11 device or NV12 texture here: the open failed before loading the runtime.
        EXPECT_EQ(nvenc.status, 2u);
        EXPECT_TRUE(seen.empty()) << seen.front();
    }
    std::printf("NVENC probe: status %u, runtime calls %zu; %s\n", nvenc.status, seen.size(),
                nv12_staging_answer().c_str());
    EXPECT_EQ(live(), 0);
}

// The stand-in oneVPL runtime where the library looks for Intel's (System32) while the object
// lives; under wine a copy of the one beside the program, on Linux the one built at its path,
// which the library's load of the bare name then finds.
class InstalledMfxRuntime {
public:
    InstalledMfxRuntime() {
#ifdef _WIN32
        remove();
        if (CopyFileW(beside_program().c_str(), installed().c_str(), TRUE)) {
            library_ = LoadLibraryExW(installed().c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        }
#else
        library_ = dlopen(TAVRINEL_FAKE_MFX, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~InstalledMfxRuntime() {
#ifdef _WIN32
        if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
        remove();
#else
        if (library_ != nullptr) dlclose(library_);
#endif
    }
    InstalledMfxRuntime(const InstalledMfxRuntime&) = delete;
    InstalledMfxRuntime& operator=(const InstalledMfxRuntime&) = delete;
    void* library() const { return library_; }

#ifdef _WIN32
    static std::wstring beside_program() {
        std::wstring path(MAX_PATH, L'\0');
        path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
        return path.substr(0, path.find_last_of(L'\\') + 1) + L"libmfxhw64.dll";
    }
    static std::wstring installed() {
        std::wstring folder(MAX_PATH, L'\0');
        folder.resize(GetSystemDirectoryW(folder.data(), MAX_PATH));
        return folder + L"\\libmfxhw64.dll";
    }
    // A copy left by a run that died is taken away too.
    static void remove() { DeleteFileW(installed().c_str()); }
#endif

private:
    void* library_ = nullptr;
};

TavrinelEncoderSupport quicksync_entry() {
    TavrinelEncoderSupport* entries = nullptr;
    std::size_t count = 0;
    EXPECT_EQ(tavrinel_encoder_support_at(1, 64, 64, &entries, &count), 0);
    EXPECT_EQ(count, 6u);
    const TavrinelEncoderSupport entry = count == 6 ? entries[2] : TavrinelEncoderSupport{};
    tavrinel_encoder_support_free(entries, count);
    EXPECT_EQ(entry.backend, 2u);
    return entry;
}

// A runtime beside the program or in the current directory is never loaded (under wine the
// stand-in sits beside the program, and the current directory is made that folder): QuickSync
// is unavailable until the runtime is where Intel's dispatcher looks.
TEST(VendorRuntimeThroughTheLibrary, TheQuickSyncEntryOfTheProbeTakesOnlyAnInstalledRuntime) {
#ifdef _WIN32
    const std::wstring planted = InstalledMfxRuntime::beside_program();
    ASSERT_NE(GetFileAttributesW(planted.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(SetCurrentDirectoryW(planted.substr(0, planted.find_last_of(L'\\')).c_str()));
    InstalledMfxRuntime::remove();
#endif
    const TavrinelEncoderSupport without = quicksync_entry();
    EXPECT_NE(without.status, 0u) << "no runtime installed";
#ifdef _WIN32
    EXPECT_EQ(GetModuleHandleW(L"libmfxhw64.dll"), nullptr) << "the planted runtime was loaded";
#endif
}

// QuickSync needs no device of its own: under wine the whole open, the probe's drop and the
// session's close run against the stand-in runtime installed in System32.
TEST(VendorRuntimeThroughTheLibrary, TheQuickSyncEntryOfTheProbeOpensOnTheInstalledStandInRuntime) {
    const InstalledMfxRuntime installed;
    void* library = installed.library();
    ASSERT_NE(library, nullptr);
    const auto log = bind<FakeMfxLog>(library, "fake_mfx_log");
    const auto sessions = bind<FakeMfxOpenSessions>(library, "fake_mfx_open_sessions");
    const auto unclosed = bind<FakeMfxUnclosedEncoders>(library, "fake_mfx_unclosed_encoders");
    ASSERT_TRUE(log != nullptr && sessions != nullptr && unclosed != nullptr);

    const TavrinelEncoderSupport entry = quicksync_entry();
    EXPECT_EQ(entry.status, 0u);
    EXPECT_EQ(entry.path, 3u);
    const auto seen = calls(log);
    EXPECT_EQ(seen, (std::vector<std::string>{"MFXInitEx", "MFXVideoENCODE_Query", "MFXVideoENCODE_Init",
                                              "MFXVideoENCODE_GetVideoParam", "MFXVideoENCODE_Close", "MFXClose"}));
    EXPECT_EQ(sessions(), 0);
    EXPECT_EQ(unclosed(), 0);
}

}  // namespace
