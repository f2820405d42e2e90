/*
 * Swaps emoji sequences in a text for single private-use code points and carries the matching
 * sprites into an ImGui font atlas. emoji_display finds sequences and asks the cache for each
 * one's code point; a first sighting renders a sprite and raises emoji_rebuild. The font build
 * then has to call emoji_add_glyphs before the atlas is built and emoji_fill_atlas after it,
 * because the second reads the rectangle ids stored by the first. Sprites, index and pixel total
 * are shared without locking, so calls must stay on one thread.
 */
#include "launcher_ui/widgets/emoji_display.h"

#include <imgui.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "launcher/emoji/emoji.h"

int emoji_size = 0;
uint8_t emoji_rebuild = 0;

namespace {

// Together with std::equal_to<> this lets find take a string_view without building a std::string
// first.
struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A sprite's position is its identity: both s_index and the code point derive from it, so removing
// or reordering single entries would make drawn texts show the wrong emoji.
std::vector<EmojiSprite> s_sprites;
std::unordered_map<std::string, int, ViewHash, std::equal_to<>> s_index;
size_t s_pixel_bytes = 0;

// Adds to s_pixel_bytes without subtracting an earlier rendering, so a caller that renders again
// must reset the total first. On failure the sprite is left as it was.
bool render_into(EmojiSprite& sprite, int size) {
    EmojiBitmap bmp;
    if (!ostrel_emoji_render(sprite.text.data(), sprite.text.size(), size, &bmp)) return false;
    const size_t bytes = static_cast<size_t>(bmp.width) * bmp.height * 4;
    sprite.sprite_pixels.assign(bmp.pixels, bmp.pixels + bytes);
    sprite.width = bmp.width;
    sprite.height = bmp.height;
    sprite.ready = true;
    s_pixel_bytes += bytes;
    ostrel_emoji_free(&bmp);
    return true;
}

// The sprite's code point for a sequence, 0 when it has none (not rendered, or a limit).
int32_t code_point_for(std::string_view seq) {
    const auto it = s_index.find(seq);
    // A sequence that failed to render stays indexed with ready false, so it yields 0 here instead
    // of being rendered again on each draw.
    if (it != s_index.end()) {
        const EmojiSprite& s = s_sprites[it->second];
        return s.ready ? s.code_point : 0;
    }
    // Checked before rendering, so the last sprite admitted may carry the total past the pixel
    // budget.
    if (s_sprites.size() >= kEmojiMaxSprites || s_pixel_bytes >= kEmojiMaxPixelBytes) return 0;
    EmojiSprite sprite;
    sprite.text.assign(seq);
    // Taken before push_back, while size() is still the new sprite's index: with two sprites
    // cached, the third gets U+E002.
    sprite.code_point = kEmojiFirstCodePoint + static_cast<int32_t>(s_sprites.size());
    if (render_into(sprite, emoji_size)) emoji_rebuild = 1;
    const int32_t cp = sprite.ready ? sprite.code_point : 0;
    s_index.emplace(sprite.text, static_cast<int>(s_sprites.size()));
    s_sprites.push_back(std::move(sprite));
    return cp;
}

// Returns the byte count and writes no terminator; b needs room for 4. U+E000 becomes EE 80 80.
size_t utf8_encode(int32_t cp, char* b) {
    if (cp < 0x80) return b[0] = static_cast<char>(cp), 1;
    if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | (cp >> 6));
        b[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (cp >> 12));
        b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    b[0] = static_cast<char>(0xF0 | (cp >> 18));
    b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

std::vector<EmojiSprite>& emoji_sprites() { return s_sprites; }
size_t emoji_pixel_bytes() { return s_pixel_bytes; }

void emoji_display(const char* text, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!text) return;
    const size_t len = std::strlen(text);
    const size_t room = size - 1; // bytes before the terminator
    size_t p = 0, q = 0;
    // Clips to the space left, so q never passes room and room - q cannot wrap around.
    const auto copy = [&](size_t from, size_t n) {
        const size_t take = n < room - q ? n : room - q;
        std::memcpy(out + q, text + from, take);
        q += take;
    };
    while (p < len && q < room) {
        size_t start = len, n = 0;
        // With no further emoji, start becomes len: the rest is copied as plain text and the loop
        // ends.
        if (!ostrel_emoji_scan(text, len, p, &start, &n)) start = len, n = 0;
        copy(p, start - p);
        if (start >= len || q >= room) break;
        const int32_t cp = emoji_size > 0 ? code_point_for(std::string_view(text + start, n)) : 0;
        if (cp) {
            char enc[4];
            const size_t k = utf8_encode(cp, enc);
            // A code point is written whole or not at all; a partial one would be invalid UTF-8.
            if (k > room - q) break;
            std::memcpy(out + q, enc, k);
            q += k;
        } else {
            copy(start, n);
        }
        p = start + n;
    }
    out[q] = '\0';
}

void emoji_rerender_all(int size) {
    s_pixel_bytes = 0;
    emoji_size = size;
    for (EmojiSprite& s : s_sprites) {
        // Cleared before rendering, so a sprite that fails or falls outside the budget counts as
        // having no code point.
        s.ready = false;
        s.sprite_pixels.clear();
        s.width = s.height = 0;
        s.atlas_rect = -1;
        if (s_pixel_bytes < kEmojiMaxPixelBytes) render_into(s, size);
    }
}

// Code points are handed out from U+E000 again afterwards, so display texts made earlier must not
// be drawn any more.
void emoji_cache_clear() {
    s_sprites.clear();
    s_index.clear();
    s_pixel_bytes = 0;
    emoji_size = 0;
    emoji_rebuild = 0;
}

bool emoji_add_glyphs(ImFontAtlas* atlas, ImFont* font, float px) {
    bool any = false;
    for (EmojiSprite& s : s_sprites) {
        // Reset before the skip, so an id from a previous atlas cannot reach emoji_fill_atlas.
        s.atlas_rect = -1;
        if (!s.ready || !font || !atlas) continue;
        s.atlas_rect = atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(s.code_point), s.width, s.height,
                                                     static_cast<float>(s.width + 1),
                                                     ImVec2(0.0f, (px - static_cast<float>(s.height)) / 2.0f));
        any = true;
    }
    return any;
}

void emoji_fill_atlas(ImFontAtlas* atlas, ImFont* font) {
    if (!atlas || !font) return;
    unsigned char* tex = nullptr;
    int tw = 0, th = 0;
    atlas->GetTexDataAsRGBA32(&tex, &tw, &th);
    if (!tex) return;
    for (const EmojiSprite& s : s_sprites) {
        const ImFontAtlasCustomRect* r = s.atlas_rect >= 0 ? atlas->GetCustomRectByIndex(s.atlas_rect) : nullptr;
        if (!r) continue;
        const int w = s.width < r->Width ? s.width : r->Width;
        const int h = s.height < r->Height ? s.height : r->Height;
        // Clips the row at the texture's right edge: with tw 512, X 500 and w 20, 12 pixels are
        // copied.
        const int cols = r->X + w <= tw ? w : tw - r->X;
        for (int y = 0; y < h && r->Y + y < th && cols > 0; ++y)
            std::memcpy(tex + (static_cast<size_t>(r->Y + y) * tw + r->X) * 4,
                        s.sprite_pixels.data() + static_cast<size_t>(y) * s.width * 4, static_cast<size_t>(cols) * 4);
        // Drawn in its own colours, not tinted by the text colour.
        if (const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(s.code_point)))
            const_cast<ImFontGlyph*>(g)->Colored = 1;
    }
}
