// Media Foundation's start-up token: MFStartup matched by one MFShutdown, COM entered on the
// opener's thread for the open only, and its failures as each family reports them.

#include <gtest/gtest.h>

#include <string>

#include "core/backend_error.hpp"
#include "core/codec_error_kinds.hpp"
#include "platform/mf/media_foundation_start.hpp"
#include "platform/mf_transform.hpp"

#ifndef _WIN32
#include "platform/win32/registry.hpp"
#endif

namespace tavrinel::platform::mf {
namespace {

// A family of the codec kinds, as the decoders' and encoders' are.
struct TestFamily : CodecErrorKinds {
    static std::string message(Kind, const Payload&) { return {}; }
};
using TestError = BackendError<TestFamily>;

TEST(MediaFoundationStart, FailuresMapToTheFamilysKinds) {
    EXPECT_EQ((StartFailure{kModuleNotFound, "MFStartup"}.as<TestError>()), TestError::no_backend());
    // Equality leaves the cause out, so it is checked on its own.
    for (const StartFailure failure : {StartFailure{E_FAIL, "MFStartup"}, StartFailure{E_OUTOFMEMORY, "CoInitializeEx"}}) {
        const TestError error = failure.as<TestError>();
        EXPECT_EQ(error, TestError::backend_failure());
        EXPECT_EQ(error.native_code(), failure.hr);
        EXPECT_EQ(error.step(), failure.step);
    }
}

#ifndef _WIN32

using win32::com_initializations_on_this_thread;
using win32::media_foundation_starts_outstanding;
using win32::Registry;

// MFStartup answering `mf`, counted, until the hooks go.
struct Hooks {
    explicit Hooks(HRESULT mf)
        : startup(win32::install_hook<&Registry::mf_startup>([this, mf](ULONG version, DWORD flags) {
              ++mf_calls;
              EXPECT_EQ(version, 0x20070u);
              EXPECT_EQ(flags, 0u);
              return mf;
          })) {}
    int mf_calls = 0;
    win32::HookToken startup;
};

TEST(MediaFoundationStart, EachStartIsMatchedByOneShutdown) {
    Hooks hooks(S_OK);
    MediaFoundationStart kept;
    {
        auto opened = open_media_foundation();
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(com_initializations_on_this_thread(), 1);
        kept = std::move(opened->started);
    }
    // The open's COM is left; the start-up it made lives on in `kept`.
    EXPECT_EQ(com_initializations_on_this_thread(), 0);
    EXPECT_EQ(media_foundation_starts_outstanding(), 1);
    auto again = MediaFoundationStart::start();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(media_foundation_starts_outstanding(), 2);
    kept = std::move(again).value();  // shuts the first one down
    EXPECT_EQ(media_foundation_starts_outstanding(), 1);
    kept = MediaFoundationStart();
    EXPECT_EQ(media_foundation_starts_outstanding(), 0);
    EXPECT_EQ(hooks.mf_calls, 2);
}

TEST(MediaFoundationStart, AFailedStartHoldsNothingAndIsTriedAgain) {
    struct Case {
        const char* name;
        HRESULT com;
        HRESULT mf;
        StartFailure failure;
        int mf_calls;
    };
    const Case cases[] = {
        {"COM refused", E_OUTOFMEMORY, S_OK, {E_OUTOFMEMORY, "CoInitializeEx"}, 0},
        {"start-up failed", S_OK, E_FAIL, {E_FAIL, "MFStartup"}, 1},
        {"no Media Foundation", S_OK, kModuleNotFound, {kModuleNotFound, "MFStartup"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hooks hooks(c.mf);
        const win32::HookToken com = win32::install_hook<&Registry::co_initialize_ex>([&](DWORD) { return c.com; });
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto opened = open_media_foundation();
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().hr, c.failure.hr);
            EXPECT_EQ(opened.error().step, c.failure.step);
            EXPECT_EQ(com_initializations_on_this_thread(), 0);
            EXPECT_EQ(media_foundation_starts_outstanding(), 0);
        }
        EXPECT_EQ(hooks.mf_calls, 2 * c.mf_calls);
    }
}

TEST(MediaFoundationStart, AThreadInASingleThreadedApartmentKeepsIt) {
    Hooks hooks(S_OK);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        auto opened = open_media_foundation();
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(com_initializations_on_this_thread(), 1);
    }
    EXPECT_EQ(com_initializations_on_this_thread(), 1);
    EXPECT_EQ(media_foundation_starts_outstanding(), 0);
    CoUninitialize();
}

#else

TEST(MediaFoundationStart, StartsAndShutsDownOnTheMachine) {
    for (int round = 0; round < 2; ++round) {
        auto opened = open_media_foundation();
        ASSERT_TRUE(opened.ok());
        EXPECT_TRUE(opened->started.held());
    }
}

#endif

}  // namespace
}  // namespace tavrinel::platform::mf
