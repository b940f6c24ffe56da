#include "platform/dyn_lib.hpp"

#include <gtest/gtest.h>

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

TEST(DynLib, AMissingLibraryIsNone) {
    EXPECT_FALSE(DynLib::open("tavrinel_no_such_library_here.dll").has_value());
    EXPECT_FALSE(DynLib::open("").has_value());
}

}  // namespace
}  // namespace tavrinel::platform
