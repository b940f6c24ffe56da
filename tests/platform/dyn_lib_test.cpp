#include "platform/dyn_lib.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavrinel::platform {
namespace {

TEST(DynLib, LoadsALibraryAndFindsItsExport) {
    std::optional<DynLib> lib = DynLib::open(TAVRINEL_FAKE_DYNLIB);
    ASSERT_TRUE(lib.has_value());
    auto answer = lib->function<int (*)(int)>("tavrinel_fake_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(20), 41);
    EXPECT_EQ(lib->symbol("tavrinel_no_such_function"), nullptr);

    DynLib moved = std::move(*lib);
    EXPECT_NE(moved.symbol("tavrinel_fake_answer"), nullptr);
}

TEST(DynLib, ASystemLibraryIsLoadedOnlyFromTheSystem) {
#ifdef _WIN32
    EXPECT_TRUE(DynLib::open_system("kernel32.dll").has_value());
    // The fake lies beside the program, where a planted DLL would: open finds it, open_system not.
    EXPECT_TRUE(DynLib::open(TAVRINEL_FAKE_DYNLIB).has_value());
    EXPECT_FALSE(DynLib::open_system(TAVRINEL_FAKE_DYNLIB).has_value());
#else
    EXPECT_TRUE(DynLib::open_system("libc.so.6").has_value());
#endif
    // A name with a folder in it is never searched for.
    EXPECT_FALSE(DynLib::open_system(std::string("./") + TAVRINEL_FAKE_DYNLIB).has_value());
    EXPECT_FALSE(DynLib::open_system("").has_value());
}

TEST(DynLib, AMissingLibraryIsNone) {
    EXPECT_FALSE(DynLib::open("tavrinel_no_such_library_here.dll").has_value());
    EXPECT_FALSE(DynLib::open("").has_value());
}

}  // namespace
}  // namespace tavrinel::platform
