#pragma once
// UTF-16 text, as Windows APIs take and give it, kept in char16_t on both systems, and its
// conversions to and from the library's UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace tavrinel::platform {

// None when the text holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);

// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The UTF-8 text as code points; invalid sequences become U+FFFD.
std::u32string utf8_to_code_points(std::string_view text);
std::string code_points_to_utf8(std::u32string_view text);

}  // namespace tavrinel::platform
