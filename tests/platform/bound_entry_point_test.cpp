#include "platform/bound_entry_point.hpp"

#include <gtest/gtest.h>

namespace tavrinel::platform {
namespace {

using Answer = int (*)(int);

TEST(BoundEntryPoint, CallsTheEntryPointOrAnswersWhatIsMissing) {
    const std::optional<DynLib> library = DynLib::open(TAVRINEL_FAKE_DYNLIB);
    ASSERT_TRUE(library.has_value());
    const BoundEntryPoint<Answer> present(library, "tavrinel_fake_answer");
    EXPECT_EQ(present(20), 41);

    const BoundEntryPoint<Answer> no_procedure(library, "tavrinel_no_such_function");
    EXPECT_EQ(no_procedure(20), kProcedureNotFound);
    EXPECT_FALSE(is_module_missing(no_procedure(20)));

    const BoundEntryPoint<Answer> no_module(std::nullopt, "tavrinel_fake_answer");
    EXPECT_EQ(no_module(20), kModuleNotFound);
    EXPECT_TRUE(is_module_missing(no_module(20)));
}

}  // namespace
}  // namespace tavrinel::platform
