#include "device/name_match.hpp"

#include "platform/utf16.hpp"

namespace tavrinel::device {

namespace {

// Upper-case blocks where each capital is followed by its small letter.
bool in_alternating_block(char32_t c) {
    return (c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) ||
           (c >= 0x014A && c <= 0x0177) || (c >= 0x0182 && c <= 0x0185) ||
           (c >= 0x01A0 && c <= 0x01A5) || (c >= 0x01DE && c <= 0x01EF) ||
           (c >= 0x01F8 && c <= 0x021F) || (c >= 0x0222 && c <= 0x0233) ||
           (c >= 0x0246 && c <= 0x024F) || (c >= 0x03D8 && c <= 0x03EF) ||
           (c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) ||
           (c >= 0x04D0 && c <= 0x052F) || (c >= 0x1E00 && c <= 0x1E95) ||
           (c >= 0x1EA0 && c <= 0x1EFF);
}

// Blocks where the small letter follows an odd capital.
bool in_odd_alternating_block(char32_t c) {
    return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E) ||
           (c >= 0x01B3 && c <= 0x01B6) || (c >= 0x01CD && c <= 0x01DC) ||
           (c >= 0x04C1 && c <= 0x04CE);
}

// The default lower-case mapping of one code point, for the scripts device names are written in
// (Latin, Greek, Cyrillic, Armenian, Georgian, full-width Latin); other code points map to
// themselves.
void append_lower(std::u32string& out, char32_t c) {
    if (c >= U'A' && c <= U'Z') return out.push_back(c + 32);
    if (c < 0x80) return out.push_back(c);
    if ((c >= 0x00C0 && c <= 0x00DE && c != 0x00D7)) return out.push_back(c + 32);
    if (c == 0x0130) {  // capital I with dot above: i followed by a combining dot
        out.push_back(U'i');
        return out.push_back(0x0307);
    }
    if (c == 0x0178) return out.push_back(0x00FF);
    if (in_alternating_block(c)) return out.push_back((c % 2 == 0) ? c + 1 : c);
    if (in_odd_alternating_block(c)) return out.push_back((c % 2 == 1) ? c + 1 : c);
    if (c == 0x0386) return out.push_back(0x03AC);
    if (c >= 0x0388 && c <= 0x038A) return out.push_back(c + 37);
    if (c == 0x038C) return out.push_back(0x03CC);
    if (c == 0x038E || c == 0x038F) return out.push_back(c + 63);
    if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return out.push_back(c + 32);
    if (c >= 0x0400 && c <= 0x040F) return out.push_back(c + 80);
    if (c >= 0x0410 && c <= 0x042F) return out.push_back(c + 32);
    if (c == 0x04C0) return out.push_back(0x04CF);
    if (c >= 0x0531 && c <= 0x0556) return out.push_back(c + 48);
    if (c >= 0x10A0 && c <= 0x10C5) return out.push_back(c + 7264);
    if (c >= 0x1F08 && c <= 0x1F6F && (c & 0x8) != 0) return out.push_back(c - 8);
    if (c >= 0x2160 && c <= 0x216F) return out.push_back(c + 16);
    if (c >= 0x24B6 && c <= 0x24CF) return out.push_back(c + 26);
    if (c >= 0xFF21 && c <= 0xFF3A) return out.push_back(c + 32);
    out.push_back(c);
}

std::u32string lower_code_points(std::string_view text) {
    std::u32string out;
    for (char32_t c : platform::utf8_to_code_points(text)) append_lower(out, c);
    return out;
}

}  // namespace

std::string lowercase(std::string_view text) {
    return platform::code_points_to_utf8(lower_code_points(text));
}

bool name_contains(std::string_view name, std::string_view text) {
    return lower_code_points(name).find(lower_code_points(text)) != std::u32string::npos;
}

}  // namespace tavrinel::device
