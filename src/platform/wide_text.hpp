#pragma once
// Text as the Windows interfaces take and give it (WCHAR: wchar_t on Windows, char16_t in the
// Linux stand-in; 16 bits on both), seen as the char16_t text the library keeps.

#include <string_view>

#include "platform/com.hpp"

// A UTF-16 literal of the platform's WCHAR type; never a bare L"..." in shared code.
#ifdef _WIN32
#define TAV_WIDE(text) L##text
#else
#define TAV_WIDE(text) u##text
#endif

namespace tavrinel::platform {

static_assert(sizeof(WCHAR) == sizeof(char16_t));

// A NUL-terminated WCHAR text; null is the empty text.
inline std::u16string_view wide_view(const WCHAR* text) {
    if (text == nullptr) return {};
    return std::u16string_view(reinterpret_cast<const char16_t*>(text));
}

// At most `capacity` units, up to the first NUL (all of them when there is none).
inline std::u16string_view wide_view(const WCHAR* text, std::size_t capacity) {
    const auto* units = reinterpret_cast<const char16_t*>(text);
    std::size_t length = 0;
    while (length < capacity && units[length] != u'\0') ++length;
    return {units, length};
}

inline const WCHAR* wide_pointer(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

}  // namespace tavrinel::platform
