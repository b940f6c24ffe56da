#include "platform/bound_entry_point.hpp"

#include <gtest/gtest.h>

namespace tavrinel::platform {
namespace {

using Answer = int (*)(int);

TEST(BoundEntryPoint, CallsTheEntryPointOrAnswersWhatIsMissing) {
    const DynLibResult library = DynLib::open(TAVRINEL_FAKE_DYNLIB);
    ASSERT_TRUE(library.ok());
    const BoundEntryPoint<Answer> present(library, "tavrinel_fake_answer");
    EXPECT_EQ(present(20), 41);

    const BoundEntryPoint<Answer> no_procedure(library, "tavrinel_no_such_function");
    EXPECT_EQ(no_procedure(20), kProcedureNotFound);
    EXPECT_FALSE(is_module_missing(no_procedure(20)));

    const DynLibResult missing = DynLib::open("tavrinel_no_such_library_here.dll");
    const BoundEntryPoint<Answer> no_module(missing, "tavrinel_fake_answer");
    EXPECT_EQ(no_module(20), kModuleNotFound);
    EXPECT_TRUE(is_module_missing(no_module(20)));
}

}  // namespace
}  // namespace tavrinel::platform
