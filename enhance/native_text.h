/* Native text: translated messages for the game's own message engine. A catalog of
 * translations keyed by message ID, read from the JSON files translators ship, and an
 * encoder that turns one message into the engine's 16-bit glyph words, wrapped to its line
 * width and page height with its line, page and end marks.
 * Nothing in the runtime calls these: the title's generated code and native plugins bind
 * to them by their C++ (mangled) names, so the names, the namespace and the parameter types
 * are part of the program's interface. Every call clears its outputs first and reports bad
 * input as false with a one-line reason; none throws for bad input. */
#ifndef VDZ_ENHANCE_NATIVE_TEXT_H
#define VDZ_ENHANCE_NATIVE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine/exported.h"

namespace VAVAdadizV4 {

struct NativeTextEntry {
    std::string id;
    std::string original;
    std::string translation;
    std::string source_sha256; // 64 lower-case hex digits
};

// The largest catalog file read; a longer text is refused before it is parsed.
inline constexpr size_t kNativeTextCatalogMaxBytes = 8u << 20;

class PSX_EXPORT NativeTextCatalog {
  public:
    // Empties the catalog, then fills it from the JSON text; an empty language accepts the
    // file's own. On failure the catalog stays empty.
    bool load(const std::string& json_text, const std::string& language, std::string& error);
    // The entry with that ID, or null.
    const NativeTextEntry* find(const std::string& id) const;

  private:
    std::map<std::string, NativeTextEntry> entries_;
};

struct NativeTextLayout {
    uint32_t line_width = 0;     // glyphs per line, 1 to 1024
    uint32_t lines_per_page = 0; // 1 to 128
    uint16_t space_glyph = 0;
    uint16_t line_break_bits = 0; // OR-ed into the last glyph of a line,
    uint16_t page_break_bits = 0; // of a page,
    uint16_t end_bits = 0;        // and of the message
    uint16_t or_mask_1 = 0;       // both OR-ed into every glyph written
    uint16_t or_mask_2 = 0;
};

// The engine holds a message in 64 KiB.
inline constexpr size_t kNativeTextMaxGlyphs = 32768;

// Strict UTF-8: no NUL, no overlong form, no surrogate, nothing above U+10FFFF.
PSX_EXPORT bool native_text_utf8(const std::string& text, std::vector<uint32_t>& code_points, std::string& error);

// Line feed ends a line, form feed a page; a space that does not fit becomes a line break.
PSX_EXPORT bool native_text_encode(const std::string& message, const std::map<uint32_t, uint16_t>& glyphs,
                                   const NativeTextLayout& layout, std::vector<uint16_t>& words, std::string& error);

} // namespace VAVAdadizV4

#endif
