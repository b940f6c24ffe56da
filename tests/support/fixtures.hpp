#pragma once
// Where the committed fixtures are, found at run time so that no compiled object depends on where
// the checkout lies (a new checkout then compiles from the compiler cache): the folder named by
// TAVRINEL_FIXTURES_DIR when it is set, otherwise the first tests/fixtures folder above the
// working folder (CTest runs each program in its build folder, inside the checkout) or, on Linux,
// above the running program.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tavrinel::testing {

namespace fixtures_detail {

inline std::filesystem::path fixtures_above(std::filesystem::path dir) {
    std::error_code error;
    for (; !dir.empty(); dir = dir.parent_path()) {
        const auto candidate = dir / "tests" / "fixtures";
        if (std::filesystem::is_directory(candidate, error)) return candidate;
        if (dir == dir.parent_path()) break;
    }
    return {};
}

inline std::filesystem::path find_fixtures() {
    if (const char* named = std::getenv("TAVRINEL_FIXTURES_DIR"); named != nullptr && *named != '\0') {
        return named;
    }
    std::error_code error;
    if (auto found = fixtures_above(std::filesystem::current_path(error)); !found.empty()) return found;
#ifdef __linux__
    if (auto found = fixtures_above(std::filesystem::read_symlink("/proc/self/exe", error).parent_path());
        !found.empty()) {
        return found;
    }
#endif
    throw std::runtime_error("no tests/fixtures folder above the working folder: set TAVRINEL_FIXTURES_DIR");
}

}  // namespace fixtures_detail

inline const std::filesystem::path& fixtures_dir() {
    static const std::filesystem::path dir = fixtures_detail::find_fixtures();
    return dir;
}

// A committed fixture's path, from its path below tests/fixtures ("mp4/h264_aac_cenc.mp4").
inline std::string fixture_path(std::string_view relative) {
    return (fixtures_dir() / std::filesystem::path(relative)).string();
}

}  // namespace tavrinel::testing
