// A native plugin as translators write one: it binds to the runtime's native-text and font
// calls by their C++ names when it is loaded, reads a catalog, encodes a translation into
// glyph words and composes an accented glyph. It links nothing of the runtime.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "enhance/native_font.h"
#include "enhance/native_text.h"

using namespace VAVAdadizV4;

// The words of message "m1" with glyphs a = 1, b = 2 and space 0x20 on a 10-glyph line, or
// -1 with the reason in error.
extern "C" __attribute__((visibility("default"))) int native_text_plugin_encode(uint16_t* out, int capacity,
                                                                                char* error, int size) {
    std::string why;
    NativeTextCatalog catalog;
    const std::string json =
        "{\"schema\":1,\"language\":\"en\",\"entries\":[{\"id\":\"m1\",\"original\":\"x\",\"translation\":\"ab "
        "ba\",\"source_sha256\":\"" +
        std::string(64, 'f') + "\"}]}";
    std::vector<uint16_t> words;
    NativeTextLayout layout{10, 2, 0x20, 0x1000, 0x2000, 0x4000, 0, 0};
    const NativeTextEntry* entry = nullptr;
    if (catalog.load(json, "en", why) && (entry = catalog.find("m1")) != nullptr &&
        native_text_encode(entry->translation, {{'a', 1}, {'b', 2}}, layout, words, why) &&
        static_cast<int>(words.size()) <= capacity) {
        std::memcpy(out, words.data(), words.size() * sizeof(uint16_t));
        return static_cast<int>(words.size());
    }
    std::snprintf(error, static_cast<size_t>(size), "%s", why.c_str());
    return -1;
}

// Composes an acute over a one-pixel letter in a 16 x 12 atlas of two 8 x 12 cells; the
// composed cell's first row of bytes, or -1.
extern "C" __attribute__((visibility("default"))) int native_text_plugin_compose(uint8_t* row, char* error, int size) {
    NativeFontAtlas atlas{16, 12, 8, 12, std::vector<uint8_t>(96, 0)};
    atlas.pixels[5 * 8 + 2] = 0x09; // pixel (4,5) of cell 0: atlas pixel 5 x 16 + 4 = 84
    std::string why;
    if (!native_font_compose(atlas, 0, 1, NativeGlyphMark::Acute, why, 0)) {
        std::snprintf(error, static_cast<size_t>(size), "%s", why.c_str());
        return -1;
    }
    // Row 2 of cell 1 is atlas pixels 2 x 16 + 8 to + 15, bytes 20 to 23.
    std::memcpy(row, atlas.pixels.data() + 20, 4);
    return 0;
}
