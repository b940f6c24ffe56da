#include "platform/dyn_lib.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavrinel::platform {
namespace {

TEST(DynLib, LoadsALibraryAndFindsItsExport) {
    DynLibResult lib = DynLib::open(TAVRINEL_FAKE_DYNLIB);
    ASSERT_TRUE(lib.ok());
    auto answer = lib->function<int (*)(int)>("tavrinel_fake_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(20), 41);
    EXPECT_EQ(lib->symbol("tavrinel_no_such_function"), nullptr);

    DynLib moved = std::move(*lib);
    EXPECT_NE(moved.symbol("tavrinel_fake_answer"), nullptr);
}

TEST(DynLib, ASystemLibraryIsLoadedOnlyFromTheSystem) {
#ifdef _WIN32
    EXPECT_TRUE(DynLib::open_system("kernel32.dll").ok());
    // The fake lies beside the program, where a planted DLL would: open finds it, open_system not.
    EXPECT_TRUE(DynLib::open(TAVRINEL_FAKE_DYNLIB).ok());
    EXPECT_FALSE(DynLib::open_system(TAVRINEL_FAKE_DYNLIB).ok());
#else
    EXPECT_TRUE(DynLib::open_system("libc.so.6").ok());
#endif
    // A name with a folder in it is never searched for.
    EXPECT_FALSE(DynLib::open_system(std::string("./") + TAVRINEL_FAKE_DYNLIB).ok());
    EXPECT_FALSE(DynLib::open_system("").ok());
}

// A failed load keeps the system's reason (Windows: ERROR_MOD_NOT_FOUND; Linux's dlopen has no
// code); a name refused before any load says so.
TEST(DynLib, AFailedLoadSaysWhy) {
#ifdef _WIN32
    constexpr std::uint32_t kModuleNotFoundCode = 126;
#else
    constexpr std::uint32_t kModuleNotFoundCode = 0;
#endif
    using Kind = DynLibError::Kind;
    const struct {
        const char* name;
        DynLibResult result;
        DynLibError expected;
    } cases[] = {
        {"missing file", DynLib::open("tavrinel_no_such_library_here.dll"), {Kind::LoadFailed, kModuleNotFoundCode}},
        {"missing system file", DynLib::open_system("tavrinel_no_such_library_here.dll"), {Kind::LoadFailed, kModuleNotFoundCode}},
        {"empty name", DynLib::open(""), {Kind::NameRefused, 0}},
        {"relative path", DynLib::open_absolute("folder/tavrinel.dll"), {Kind::NameRefused, 0}},
        {"folder in a system name", DynLib::open_system("folder/tavrinel.dll"), {Kind::NameRefused, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result.ok()) << c.name;
        EXPECT_EQ(c.result.error(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tavrinel::platform
