// The one-time start-up of COM and Media Foundation, on instances of its own (the process's own
// start-up runs once and stays).

#include <gtest/gtest.h>

#include "encoder/mf/encoder_startup.hpp"
#include "platform/mf_transform.hpp"

#ifndef _WIN32
#include "platform/win32/registry.hpp"
#endif

namespace tavrinel::encoder::mf {
namespace {

#ifndef _WIN32

using platform::win32::Registry;
using platform::win32::with_registry;

struct Hooks {
    Hooks(HRESULT com, HRESULT mf) {
        with_registry([&](Registry& r) {
            r.co_initialize_ex = [this, com](DWORD) { ++com_calls; return com; };
            r.mf_startup = [this, mf](ULONG version, DWORD flags) {
                ++mf_calls;
                EXPECT_EQ(version, 0x20070u);
                EXPECT_EQ(flags, 0u);
                return mf;
            };
        });
    }
    ~Hooks() { platform::win32::reset_registry(); }
    int com_calls = 0;
    int mf_calls = 0;
};

TEST(EncoderStartup, AThreadInAnotherApartmentStillStartsMediaFoundation) {
    Hooks hooks(RPC_E_CHANGED_MODE, S_OK);
    EncoderStartup startup;
    EXPECT_TRUE(startup.ensure().ok());
    EXPECT_TRUE(startup.ensure().ok());
    EXPECT_EQ(hooks.com_calls, 1);
    EXPECT_EQ(hooks.mf_calls, 1);
}

TEST(EncoderStartup, AFailedStartIsStoredAndNeverRetried) {
    for (auto [com, mf] : {std::pair{E_FAIL, S_OK}, std::pair{S_OK, E_FAIL}}) {
        Hooks hooks(com, mf);
        EncoderStartup startup;
        EXPECT_EQ(startup.ensure().error(), EncodeError::backend_failure());
        EXPECT_EQ(startup.ensure().error(), EncodeError::backend_failure());
        EXPECT_EQ(hooks.com_calls, 1);
        EXPECT_EQ(hooks.mf_calls, com == S_OK ? 1 : 0);
    }
}

TEST(EncoderStartup, AMachineWithoutMediaFoundationHasNoBackend) {
    Hooks hooks(S_OK, platform::kModuleNotFound);
    EncoderStartup startup;
    EXPECT_EQ(startup.ensure().error(), EncodeError::no_backend());
    EXPECT_EQ(startup.ensure().error(), EncodeError::no_backend());
    EXPECT_EQ(hooks.mf_calls, 1);
}

#else

TEST(EncoderStartup, StartsOnTheMachine) {
    EncoderStartup startup;
    EXPECT_TRUE(startup.ensure().ok());
}

#endif

}  // namespace
}  // namespace tavrinel::encoder::mf
