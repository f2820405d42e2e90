// Native text: the input is a translator's catalog, a message and a font atlas at once. The
// first byte picks a layout; the rest is loaded as a catalog (with and without a language),
// encoded as a message over a glyph map of the printable ASCII and a few accented letters,
// and its first bytes make a small atlas a glyph is composed in. Any input may be refused;
// none may throw or touch memory the calls do not own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "enhance/native_font.h"
#include "enhance/native_text.h"

using namespace VAVAdadizV4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string error;
    NativeTextCatalog catalog;
    for (const char* language : {"", "en"}) {
        if (catalog.load(text, language, error)) {
            if (!error.empty()) std::abort();
        } else if (error.empty() || catalog.find("") || catalog.find("m1")) {
            std::abort();
        }
    }

    std::map<uint32_t, uint16_t> glyphs;
    for (uint32_t c = 0x21; c < 0x7F; ++c) glyphs[c] = static_cast<uint16_t>(c);
    for (uint32_t c : {0xE9u, 0xFCu, 0x20ACu}) glyphs[c] = static_cast<uint16_t>(c);
    NativeTextLayout layout{1u + (pick & 0x0Fu), 1u + (pick >> 4 & 0x07u), 0x20, 0x1000, 0x2000, 0x4000, 0, 0};
    if (pick & 0x80) layout.line_width = 1024;
    std::vector<uint16_t> words;
    const bool encoded = native_text_encode(text, glyphs, layout, words, error);
    if (encoded == words.empty() || encoded == !error.empty() || words.size() > kNativeTextMaxGlyphs) std::abort();

    // Cells of 4 to 19 by 8 to 23 pixels, two by two.
    if (size >= 4) {
        NativeFontAtlas atlas;
        atlas.cell_w = 4u + (data[1] & 0x0Fu);
        atlas.cell_h = 8u + (data[2] & 0x0Fu);
        atlas.width = atlas.cell_w * 2;
        atlas.height = atlas.cell_h * 2;
        const size_t bytes = static_cast<size_t>(atlas.width) * atlas.height / 2;
        atlas.pixels.assign(data + 3, data + 3 + std::min(bytes, size - 3));
        atlas.pixels.resize(bytes, 0);
        if (data[3] & 1) atlas.pixels.pop_back(); // a size that does not match
        const std::vector<uint8_t> before = atlas.pixels;
        const uint16_t src = data[3] >> 1 & 3, dst = data[3] >> 3 & 3;
        const auto mark = static_cast<NativeGlyphMark>((data[2] >> 4) - 2); // -2 to 13: every mark and others
        const bool composed = native_font_compose(atlas, src, dst, mark, error, pick >> 4);
        if (composed == !error.empty() || (!composed && atlas.pixels != before)) std::abort();
    }
    return 0;
}
