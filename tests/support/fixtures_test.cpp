// The committed fixtures are found whatever folder the program runs from and wherever it lies:
// ctest runs it in its build folder, and a copy of it also runs from a folder outside the checkout
// (check_fixtures_outside.cmake).

#include "support/test_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavrinel::testing {
namespace {

TEST(CommittedFixtures, AreFoundFromAnyFolder) {
    const auto bytes = read_fixture("mp4/av1.mp4");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
}

}  // namespace
}  // namespace tavrinel::testing
