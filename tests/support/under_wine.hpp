#pragma once
// Whether the test runs under wine (scripts/test-windows.sh says so): tests of the machine's own
// components hold wine's known answers only there.

#include <cstdlib>

namespace tavrinel::testing {

inline bool under_wine() { return std::getenv("TAVRINEL_UNDER_WINE") != nullptr; }

}  // namespace tavrinel::testing
