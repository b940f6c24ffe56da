#include "platform/utf16.hpp"

#include <cstdint>

namespace tavrinel::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void append_utf8(std::string& out, char32_t cp) {
    auto byte = [&](std::uint32_t v) { out.push_back(static_cast<char>(static_cast<std::uint8_t>(v))); };
    if (cp < 0x80) {
        byte(cp);
    } else if (cp < 0x800) {
        byte(0xC0 | (cp >> 6));
        byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        byte(0xE0 | (cp >> 12));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    } else {
        byte(0xF0 | (cp >> 18));
        byte(0x80 | ((cp >> 12) & 0x3F));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    }
}

// Walks the UTF-16 text; an unpaired surrogate makes on_bad decide: false stops the walk.
template <class OnBad>
bool walk_utf16(std::u16string_view text, std::string& out, OnBad on_bad) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (is_high(u) && i + 1 < text.size() && is_low(text[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (is_high(u) || is_low(u)) {
            if (!on_bad(out)) return false;
        } else {
            append_utf8(out, u);
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
    std::string out;
    if (!walk_utf16(text, out, [](std::string&) { return false; })) return std::nullopt;
    return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view text) {
    std::string out;
    walk_utf16(text, out, [](std::string& o) {
        append_utf8(o, kReplacement);
        return true;
    });
    return out;
}

std::u32string utf8_to_code_points(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<std::uint8_t>(text[i]);
        std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        char32_t cp = length == 1 ? b0 : b0 & (0x7F >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<std::uint8_t>(text[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

std::string code_points_to_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) append_utf8(out, cp);
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    for (char32_t cp : utf8_to_code_points(text)) {
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return out;
}

}  // namespace tavrinel::platform
