// Strict UTF-8 decoding shared by the catalog reader and the encoder.
#include "enhance/native_text.h"

namespace VAVAdadizV4 {

bool native_text_utf8(const std::string& text, std::vector<uint32_t>& code_points, std::string& error) {
    code_points.clear();
    error.clear();
    // Empties the output again on failure, so a caller never sees the characters decoded before
    // the bad byte.
    auto fail = [&](const char* why) {
        code_points.clear();
        error = why;
        return false;
    };
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        size_t len;
        uint32_t cp;
        uint32_t least;
        // Zero misses every range and is refused below, as are stray continuation bytes and the
        // lead bytes 0xC0 and 0xC1.
        if (b >= 0x01 && b <= 0x7F) {
            code_points.push_back(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2, cp = b & 0x1Fu, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, cp = b & 0x0Fu, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, cp = b & 0x07u, least = 0x10000;
        } else {
            return fail("Invalid UTF-8 text");
        }
        if (n - i < len) return fail("Truncated UTF-8 text");
        for (size_t k = 1; k < len; ++k) {
            const uint8_t c = static_cast<uint8_t>(text[i + k]);
            if (c < 0x80 || c > 0xBF) return fail("Invalid UTF-8 continuation");
            // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3 and becomes 0xE9.
            cp = cp << 6 | (c & 0x3Fu);
        }
        // The smallest value for the length catches overlong forms the lead byte lets through:
        // 0xE0 0x80 0x80 decodes to 0, below 0x800.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("Invalid Unicode scalar");
        code_points.push_back(cp);
        i += len;
    }
    return true;
}

} // namespace VAVAdadizV4
