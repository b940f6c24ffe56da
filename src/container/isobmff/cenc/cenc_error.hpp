#pragma once
// Why a protected sample could not be decrypted. The reader hands such a sample out with its
// discard flag set and shows the text nowhere; the texts are for tests and diagnostics.

#include <cstdint>
#include <string_view>

namespace tavrinel::container::isobmff {

enum class CencError : std::uint8_t {
    SubsampleOverrun = 0,
    BadPattern = 1,
    BadKeyOrIv = 2,
};

std::string_view message(CencError error);

}  // namespace tavrinel::container::isobmff
