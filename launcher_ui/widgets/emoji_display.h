// Colour emoji inside drawn texts: each emoji sequence is rendered once into a sprite, and
// the drawn copy of the text names the sprite by one private-use code point, which the
// window loop has made a glyph of the main font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ImFont;
struct ImFontAtlas;

struct EmojiSprite {
    std::string text;       // the sequence; the cache key
    int32_t code_point = 0; // kEmojiFirstCodePoint + the sprite's index
    int32_t width = 0, height = 0;
    std::vector<uint8_t> sprite_pixels; // width x height RGBA
    bool ready = false;                 // rendered, pixels valid
    int32_t atlas_rect = -1;            // the font atlas's rectangle id, -1 for none
};

// ImGui keeps 16-bit glyph ids here, so the sprites live in the basic plane's private use
// area: sprite i is U+E000 + i (three UTF-8 bytes).
constexpr int32_t kEmojiFirstCodePoint = 0xE000;
constexpr size_t kEmojiMaxSprites = 1024;
constexpr size_t kEmojiMaxPixelBytes = 8u * 1024 * 1024;

// Writes the display form of text into out (always terminated, never past size bytes).
void emoji_display(const char* text, char* out, size_t size);

// The cache, for the window loop and the chat panel. UI thread only.
extern int emoji_size;        // sprite pixel size; 0 until the window loop sets it
extern uint8_t emoji_rebuild; // a new sprite awaits its glyph
std::vector<EmojiSprite>& emoji_sprites();
size_t emoji_pixel_bytes();
// Re-renders every sprite at size (indices and code points stay) while the pixel budget lasts.
void emoji_rerender_all(int size);
// The window loop's font build: before Build, every ready sprite becomes a custom glyph of
// font (advance width + 1, centred on the px-high line; other sprites get rectangle -1),
// true when any did; after Build, the sprites' pixels go into the atlas's RGBA data and
// their glyphs keep their own colours when drawn.
bool emoji_add_glyphs(ImFontAtlas* atlas, ImFont* font, float px);
void emoji_fill_atlas(ImFontAtlas* atlas, ImFont* font);
// Drops every sprite and the index; the pixel count and size go back to 0.
void emoji_cache_clear();
