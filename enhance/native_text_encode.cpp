// One translated message as the game's message engine reads it: 16-bit glyph words, the
// line and page marks OR-ed into the last glyph of each line and page, and the end mark
// into the last glyph of all. The engine has no word wrap of its own, so the encoder breaks
// lines at spaces, and it keeps no empty line or page, which the engine cannot show.
#include <cstdio>
#include <utility>

#include "enhance/native_text.h"

namespace VAVAdadizV4 {
namespace {

constexpr uint32_t kLineFeed = 0x0A, kFormFeed = 0x0C, kSpace = 0x20;

bool ends_word(uint32_t cp) { return cp == kSpace || cp == kLineFeed || cp == kFormFeed; }

} // namespace

bool native_text_encode(const std::string& message, const std::map<uint32_t, uint16_t>& glyphs,
                        const NativeTextLayout& layout, std::vector<uint16_t>& words, std::string& error) {
    words.clear();
    error.clear();
    auto fail = [&](std::string why) {
        words.clear();
        error = std::move(why);
        return false;
    };
    if (layout.line_width < 1 || layout.line_width > 1024 || layout.lines_per_page < 1 || layout.lines_per_page > 128)
        return fail("Invalid native text layout");
    std::vector<uint32_t> cps;
    std::string why;
    if (!native_text_utf8(message, cps, why)) return fail(why);
    if (cps.empty()) return fail("Empty translated message");

    const uint16_t masks = layout.or_mask_1 | layout.or_mask_2;
    uint32_t n = 0;    // glyphs on the current line
    uint32_t line = 0; // line within the page
    auto break_line = [&](bool page) {
        if (page || line + 1 >= layout.lines_per_page) {
            words.back() |= layout.page_break_bits;
            line = 0;
        } else {
            words.back() |= layout.line_break_bits;
            ++line;
        }
        n = 0;
    };
    for (size_t i = 0; i < cps.size(); ++i) {
        const uint32_t cp = cps[i];
        if (cp == kLineFeed || cp == kFormFeed) {
            if (words.empty() || n == 0) return fail("Empty translated line/page");
            break_line(cp == kFormFeed);
            continue;
        }
        if (cp == kSpace) {
            size_t w = 0;
            while (i + 1 + w < cps.size() && !ends_word(cps[i + 1 + w])) ++w;
            if (w > layout.line_width) return fail("A translated word exceeds the native line width");
            if (n == 0) continue;
            if (n + 1 + w > layout.line_width) {
                break_line(false);
                continue;
            }
            words.push_back(layout.space_glyph | masks);
        } else {
            if (n >= layout.line_width) return fail("A translated word exceeds the native line width");
            const auto it = glyphs.find(cp);
            if (it == glyphs.end()) {
                char name[32];
                std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
                return fail(std::string("Unsupported native glyph ") + name);
            }
            words.push_back(it->second | masks);
        }
        ++n;
        if (words.size() > kNativeTextMaxGlyphs) return fail("Translated message exceeds native buffer limit");
    }
    if (words.empty() || n == 0) return fail("Translation ends with an empty line/page");
    words.back() |= layout.end_bits | layout.page_break_bits;
    return true;
}

} // namespace VAVAdadizV4
