#pragma once
// Where the committed fixtures are: the checkout's tests/fixtures folder, named by the build in one
// small generated object (tests/support/fixtures.cmake). A test or benchmark then finds them from
// any build folder and any working folder, under ctest or run by hand, and every other object
// stays free of the checkout's path, so a new checkout still compiles from the compiler cache.
// Under wine the folder is a rooted path without a drive, which resolves on the drive of the
// working folder: the build folder's, which wine maps to the same Unix folders.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrinel::testing {

// Defined in the generated object.
const char* configured_fixtures_dir();

inline const std::filesystem::path& fixtures_dir() {
    static const std::filesystem::path dir = configured_fixtures_dir();
    return dir;
}

// A committed fixture's path, from its path below tests/fixtures ("mp4/h264_aac_cenc.mp4").
inline std::string fixture_path(std::string_view relative) {
    return (fixtures_dir() / std::filesystem::path(relative)).string();
}

}  // namespace tavrinel::testing
