#pragma once
// Device names compared ignoring letter case, by the Unicode default lower-case mapping.

#include <string>
#include <string_view>

namespace tavrinel::device {

// The UTF-8 text with every letter in lower case (invalid sequences become U+FFFD).
std::string lowercase(std::string_view text);

// Whether the lower-cased name contains the lower-cased text as a contiguous substring; an empty
// text is in every name.
bool name_contains(std::string_view name, std::string_view text);

}  // namespace tavrinel::device
