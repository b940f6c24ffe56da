/*
 * Checks conversion between UTF-16 and UTF-8 in both directions. The strict UTF-16 conversion
 * gives an empty optional when a surrogate has no partner. The lossy one, and the conversion from
 * UTF-8, put U+FFFD where the input cannot be decoded and keep the text around it.
 */
#include "platform/utf16.hpp"

#include <gtest/gtest.h>

namespace tavrinel::platform {
namespace {

TEST(Utf16, ConvertsBothWaysIncludingSurrogatePairs) {
    const std::u16string wide = u"Caméra \U0001F3A5 \u4E2D";
    const std::optional<std::string> narrow = utf16_to_utf8(wide);
    ASSERT_TRUE(narrow.has_value());
    // U+1F3A5 is the pair D83C DFA5 in UTF-16 and must come out as the one four-byte sequence F0
    // 9F 8E A5, not as two three-byte ones.
    EXPECT_EQ(*narrow, "Cam\xC3\xA9ra \xF0\x9F\x8E\xA5 \xE4\xB8\xAD");
    EXPECT_EQ(utf8_to_utf16(*narrow), wide);
    EXPECT_EQ(utf16_to_utf8(u""), std::optional<std::string>(""));
}

TEST(Utf16, UnpairedSurrogatesFailStrictAndBecomeReplacementsLossy) {
    struct Case {
        const char* name;
        std::u16string text;
        const char* lossy;
    };
    // In the second row the literal is split because b is a hex digit and would be read as part of
    // the \xBD escape; x is not one, so the third row needs no split.
    const Case cases[] = {
        {"lone high at end", std::u16string(u"a") + char16_t(0xD800), "a\xEF\xBF\xBD"},
        {"lone low", std::u16string(1, char16_t(0xDC00)) + u"b", "\xEF\xBF\xBD" "b"},
        {"high then letter", std::u16string(1, char16_t(0xD83C)) + u"x", "\xEF\xBF\xBDx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(utf16_to_utf8(c.text).has_value());
        EXPECT_EQ(utf16_to_utf8_lossy(c.text), c.lossy);
    }
}

TEST(Utf16, InvalidUtf8BecomesReplacement) {
    EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf8_to_utf16("\xC3"), u"\uFFFD");         // truncated sequence
    // Both bytes are replaced separately, so two bad bytes give two replacements.
    EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
}

}  // namespace
}  // namespace tavrinel::platform
