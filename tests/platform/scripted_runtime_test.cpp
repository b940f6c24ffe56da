// A fake runtime library loaded as the library loads a DLL at run time: by its file name from a
// folder the test controls, through DynLib, its entry point bound at first use, answering what the
// test process scripted.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fakes/dynlib/scripted_runtime.h"
#include "fakes/dynlib/scripted_runtime.hpp"
#include "platform/bound_entry_point.hpp"
#include "platform/dyn_lib.hpp"
#include "platform/source_reader.hpp"

namespace tavrinel::platform {
namespace {

// The fake under the DLL's own file name, in a folder of its own.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::string& file_name) {
        static std::atomic<int> made{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = std::filesystem::temp_directory_path() /
                  ("tavrinel-runtime-" + std::to_string(stamp) + "-" + std::to_string(made++));
        std::filesystem::create_directories(folder_);
        file_ = folder_ / file_name;
        std::filesystem::copy_file(TAVRINEL_FAKE_MFPLAT, file_);
    }
    ~RuntimeFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    std::string file() const { return file_.string(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

#ifdef _WIN32
constexpr const char* kFileName = "mfplat.dll";
#else
constexpr const char* kFileName = "mfplat.so";
#endif

TEST(ScriptedRuntime, AFakeDllAnswersThroughItsRealEntryPointWhatTheTestScripted) {
    const RuntimeFolder folder(kFileName);
    // Loaded by its path in the folder, its entry point bound as the library binds Media Foundation's.
    const DynLibResult library = DynLib::open(folder.file());
    ASSERT_TRUE(library.ok());
    const BoundEntryPoint<decltype(&MFStartup)> startup(library, "MFStartup");
    EXPECT_EQ(startup(0x20070u, 0u), static_cast<HRESULT>(TAVRINEL_SCRIPTED_RUNTIME_UNATTACHED)) << "nothing attached yet";

    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    {
        fakes::ScriptedRuntime runtime;
        runtime.on("MFStartup", [&](std::span<const void* const> args) -> std::int32_t {
            const auto version = *static_cast<const std::uint32_t*>(args[0]);
            const auto flags = *static_cast<const std::uint32_t*>(args[1]);
            seen.emplace_back(version, flags);
            return version >= 0x20070u ? S_OK : E_INVALIDARG;
        });
        ASSERT_TRUE(runtime.attach(*library));
        EXPECT_EQ(startup(0x20070u, 1u), S_OK);
        EXPECT_EQ(startup(0x10070u, 0u), E_INVALIDARG);
        EXPECT_EQ(runtime.calls(), (std::vector<std::string>{"MFStartup", "MFStartup"}));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x20070u, 1u}, {0x10070u, 0u}}));
    EXPECT_EQ(startup(0x20070u, 0u), static_cast<HRESULT>(TAVRINEL_SCRIPTED_RUNTIME_UNATTACHED))
        << "the script detached when it went";

    // What the fake does not export is missing as a procedure; a file not there as a module.
    EXPECT_EQ(BoundEntryPoint<decltype(&MFStartup)>(library, "MFShutdown")(0u, 0u), kProcedureNotFound);
    EXPECT_FALSE(DynLib::open((std::filesystem::path(folder.file()).parent_path() / "mf.dll").string()).ok());
}

TEST(ScriptedRuntime, ALibraryThatIsNoFakeRuntimeIsNotAttached) {
    const DynLibResult library = DynLib::open(TAVRINEL_FAKE_DYNLIB);
    ASSERT_TRUE(library.ok());
    fakes::ScriptedRuntime runtime;
    EXPECT_FALSE(runtime.attach(*library));
}

}  // namespace
}  // namespace tavrinel::platform
