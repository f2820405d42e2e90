// Colour emoji from a bitmap-strike font: FreeType loads the BGRA strike, HarfBuzz shapes
// the sequence into the font's ligature glyphs, and the canvas is box-filtered down.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "launcher/emoji/emoji.h"
#include "launcher/emoji/emoji_internal.h"
#include "launcher/model/launcher_switches.h"

namespace {

// Room in the caller's glyph array; both glyph finders stop here and drop what follows.
constexpr int kMaxGlyphs = 16;

const char* const kFontPaths[] = {
    "/usr/share/fonts/noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/google-noto-emoji/NotoColorEmoji.ttf",
    "/usr/share/fonts/google-noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/TTF/NotoColorEmoji.ttf",
    "/usr/local/share/fonts/NotoColorEmoji.ttf",
    "/System/Library/Fonts/Apple Color Emoji.ttc",
};

// The process-wide font, set up on first use. set_up records that a try was made, not that it
// worked; a non-null face means it worked. strike is the pixel height of the chosen bitmap size.
struct FontState {
    bool set_up = false;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    int strike = 0;
    hb_font_t* hb = nullptr;
};
FontState s_font;
bool s_shaping_off = false;

enum class Probe { NotProbed, Available, Unavailable };
// The probe's answer is kept for the life of the process, so a font installed later is not
// noticed.
Probe s_probe = Probe::NotProbed;

FT_Face open_colour_face(FT_Library lib, const char* path) {
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path, 0, &face) != 0) return nullptr;
    return face;
}

// Runs its body once. After a failure, later calls return false at once instead of searching the
// disk for each emoji.
bool set_up_font() {
    if (s_font.set_up) return s_font.face != nullptr;
    s_font.set_up = true;
    if (FT_Init_FreeType(&s_font.lib) != 0) {
        s_font.lib = nullptr;
        return false;
    }
    FT_Face face = nullptr;
    const std::optional<std::string> chosen = psx::switches::kLauncherSwitches.emoji_font.get();
    // The font named by the switch goes first; if it is unset, empty or cannot be opened, the
    // built-in paths are tried in order.
    if (chosen && !chosen->empty()) face = open_colour_face(s_font.lib, chosen->c_str());
    for (const char* path : kFontPaths) {
        if (face) break;
        face = open_colour_face(s_font.lib, path);
    }
    if (!face) return false;
    if (!FT_HAS_COLOR(face) || face->num_fixed_sizes < 1) {
        FT_Done_Face(face);
        return false;
    }
    // Takes the tallest strike, so that usual text sizes are reached by shrinking rather than
    // enlarging.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (face->available_sizes[i].height > face->available_sizes[best].height) best = i;
    if (FT_Select_Size(face, best) != 0) {
        FT_Done_Face(face);
        return false;
    }
    int strike = face->available_sizes[best].height;
    // The scaled metrics are in 1/64 pixel, hence the shift. strike must end up positive, since
    // the renderer divides by it.
    if (strike <= 0) strike = static_cast<int>(face->size->metrics.height >> 6);
    if (strike < 1) strike = 109;
    s_font.face = face;
    s_font.strike = strike;
    // The HarfBuzz font holds its own reference to the face. It is made after FT_Select_Size so
    // that it takes its scale from the selected strike.
    s_font.hb = hb_ft_font_create_referenced(face);
    return true;
}

struct Glyph {
    FT_UInt id;
    int advance;
};

// Turns the whole sequence into glyphs, so that joined emoji can become one ligature glyph.
// Returns the number written to out, at most kMaxGlyphs.
int shape(const char* seq, size_t len, Glyph* out) {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, seq, static_cast<int>(len), 0, static_cast<int>(len));
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, HB_SCRIPT_COMMON);
    hb_buffer_set_language(buf, hb_language_from_string("en", -1));
    hb_shape(s_font.hb, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    int n = 0;
    for (unsigned i = 0; i < count && n < kMaxGlyphs; ++i) {
        // After hb_shape the codepoint field holds a glyph index, and 0 is the glyph for a missing
        // character. Advances are in 1/64 pixel.
        if (info[i].codepoint == 0) continue;
        out[n++] = Glyph{info[i].codepoint, pos[i].x_advance / 64};
    }
    hb_buffer_destroy(buf);
    return n;
}

// Joiner, keycap mark, variation selector, skin tones and tags modify a neighbour. Without shaping
// they cannot merge with it, so they are left out rather than drawn as glyphs of their own.
bool skipped_by_cmap(uint32_t c) {
    return c == 0x200D || c == 0x20E3 || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// Walks lead bytes only: the cmap path takes what the lead promises when it is there.
int cmap_glyphs(const char* seq, size_t len, Glyph* out) {
    const auto* p = reinterpret_cast<const uint8_t*>(seq);
    int n = 0;
    size_t i = 0;
    while (i < len && n < kMaxGlyphs) {
        const uint8_t b = p[i];
        size_t k = 1;
        uint32_t c = 0xFFFD;
        if (b < 0x80) {
            c = b;
        } else {
            size_t want = b >= 0xC0 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF7 ? 4 : 0;
            if (want && i + want <= len) {
                c = b & (want == 2 ? 0x1F : want == 3 ? 0x0F : 0x07);
                // Each following byte adds six bits: E2 80 8D goes 0x02, 0x80, 0x200D. A sequence
                // cut off by the end of the text stays U+FFFD and advances one byte.
                for (size_t j = 1; j < want; ++j) c = (c << 6) | (p[i + j] & 0x3F);
                k = want;
            }
        }
        i += k;
        if (skipped_by_cmap(c)) continue;
        const FT_UInt id = FT_Get_Char_Index(s_font.face, c);
        // An advance of 0 tells the renderer to take it from the loaded glyph.
        if (id) out[n++] = Glyph{id, 0};
    }
    return n;
}

void clear(EmojiBitmap* out) { *out = EmojiBitmap{}; }

} // namespace

void emoji_render_force_cmap_path(bool on) { s_shaping_off = on; }

int ostrel_emoji_render_win32() { return 0; }

const char* ostrel_emoji_freetype_name() { return "freetype+harfbuzz"; }

// Resets the struct after releasing the pixels, so freeing the same bitmap twice does nothing the
// second time.
void ostrel_emoji_free(EmojiBitmap* bmp) {
    if (!bmp) return;
    std::free(bmp->pixels);
    *bmp = EmojiBitmap{};
}

// Works in two passes over the glyphs, first measuring the total width, then drawing onto a canvas
// of strike height, and finally scales that to size. out is cleared without being freed, so it
// must not still own pixels.
int ostrel_emoji_render_freetype(const char* seq, size_t len, int size, EmojiBitmap* out) {
    if (!seq || len == 0 || size <= 0 || !out) return 0;
    clear(out);
    if (!set_up_font()) return 0;
    FT_Face face = s_font.face;

    Glyph glyphs[kMaxGlyphs];
    const int n = s_font.hb && !s_shaping_off ? shape(seq, len, glyphs) : cmap_glyphs(seq, len, glyphs);
    if (n == 0) return 0;

    long W = 0;
    for (int i = 0; i < n; ++i) {
        if (FT_Load_Glyph(face, glyphs[i].id, FT_LOAD_COLOR) != 0) return 0;
        if (glyphs[i].advance <= 0) {
            const FT_GlyphSlot g = face->glyph;
            // Falls back to the glyph's own advance, then to its bitmap width, so that glyphs do
            // not land on top of each other.
            glyphs[i].advance = static_cast<int>(g->advance.x >> 6);
            if (glyphs[i].advance <= 0) glyphs[i].advance = static_cast<int>(g->bitmap.width);
        }
        W += glyphs[i].advance;
    }
    const long H = s_font.strike;
    // Bounds the canvas before its size is multiplied out; a width above 65536 is refused.
    if (W <= 0 || H <= 0 || W > 1 << 16) return 0;

    // Premultiplied RGBA: the strike's BGRA is premultiplied already.
    std::vector<uint8_t> canvas;
    try {
        canvas.assign(static_cast<size_t>(W) * H * 4, 0);
    } catch (...) {
        return 0;
    }
    const long ascender = face->size->metrics.ascender >> 6;
    long pen = 0;
    for (int i = 0; i < n; ++i) {
        // Loaded again because the face has a single glyph slot, which the measuring pass has
        // overwritten with each load.
        if (FT_Load_Glyph(face, glyphs[i].id, FT_LOAD_COLOR) != 0) continue;
        FT_GlyphSlot g = face->glyph;
        if (g->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bm = g->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_BGRA) continue;
        const long left = pen + g->bitmap_left;
        // A bitmap reaching above the ascender is moved down to row 0 instead of losing its top
        // rows.
        const long top = ascender - g->bitmap_top > 0 ? ascender - g->bitmap_top : 0;
        for (unsigned y = 0; y < bm.rows; ++y) {
            const long cy = top + y;
            if (cy < 0 || cy >= H) continue;
            const uint8_t* src = bm.buffer + static_cast<long>(y) * bm.pitch;
            for (unsigned x = 0; x < bm.width; ++x) {
                const long cx = left + x;
                if (cx < 0 || cx >= W) continue;
                const uint8_t* s = src + x * 4;
                uint8_t* d = &canvas[(static_cast<size_t>(cy) * W + cx) * 4];
                // Premultiplied "over" blending, with B and R swapped on the way. Source alpha 255
                // gives inv 0 and replaces the pixel; alpha 0 gives 255 and keeps it.
                const unsigned inv = 255u - s[3];
                d[0] = static_cast<uint8_t>(s[2] + d[0] * inv / 255);
                d[1] = static_cast<uint8_t>(s[1] + d[1] * inv / 255);
                d[2] = static_cast<uint8_t>(s[0] + d[2] * inv / 255);
                d[3] = static_cast<uint8_t>(s[3] + d[3] * inv / 255);
            }
        }
        pen += glyphs[i].advance;
    }

    const double factor = static_cast<double>(size) / static_cast<double>(H);
    // The width scales with the height: W 136, H 128 and size 32 give 34.
    long ow = static_cast<long>(static_cast<double>(W) * factor + 0.5);
    if (ow < 1) ow = 1;
    const long oh = size;
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(ow) * oh * 4, 1));
    if (!pixels) return 0;
    // Source range [a, b) for output pixel o. At factor 0.25, o = 2 covers 8..12; at factor 2, o =
    // 1 starts at 0 and is widened to 0..1, so enlarging repeats pixels.
    const auto span = [&](long o, long limit, long* a, long* b) {
        *a = static_cast<long>(static_cast<double>(o) / factor);
        long e = static_cast<long>(static_cast<double>(o + 1) / factor);
        if (e < *a + 1) e = *a + 1;
        if (e > limit) e = limit;
        *b = e;
    };
    for (long y = 0; y < oh; ++y) {
        long y0, y1;
        span(y, H, &y0, &y1);
        for (long x = 0; x < ow; ++x) {
            long x0, x1;
            span(x, W, &x0, &x1);
            // An empty box would make cnt zero in the divisions below.
            if (x0 >= x1 || y0 >= y1) continue;
            uint64_t sum[4] = {0, 0, 0, 0};
            for (long sy = y0; sy < y1; ++sy)
                for (long sx = x0; sx < x1; ++sx) {
                    const uint8_t* s = &canvas[(static_cast<size_t>(sy) * W + sx) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += s[c];
                }
            const uint64_t cnt = static_cast<uint64_t>((x1 - x0) * (y1 - y0));
            uint8_t* d = pixels + (static_cast<size_t>(y) * ow + x) * 4;
            const uint64_t a = sum[3] / cnt;
            d[3] = static_cast<uint8_t>(a);
            // Averages are still premultiplied, so colour is divided by alpha here: average red 64
            // at alpha 128 becomes 127. The test is the same as a >= 1 and prevents a division by
            // zero; fainter pixels stay black with alpha 0.
            if (sum[3] >= cnt)
                for (int c = 0; c < 3; ++c) {
                    const uint64_t v = (sum[c] / cnt) * 255 / a;
                    d[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
                }
        }
    }
    out->width = static_cast<int32_t>(ow);
    out->height = static_cast<int32_t>(oh);
    out->pixels = pixels;
    return 1;
}

namespace {
// Finds out whether colour emoji work by really rendering one at size 16, which covers the font,
// its strike and the glyph path together.
void probe() {
    if (s_probe != Probe::NotProbed) return;
    EmojiBitmap bmp;
    const char smile[] = "\xF0\x9F\x98\x80";
    if (ostrel_emoji_render_freetype(smile, 4, 16, &bmp)) {
        ostrel_emoji_free(&bmp);
        s_probe = Probe::Available;
    } else {
        s_probe = Probe::Unavailable;
    }
}
} // namespace

int ostrel_emoji_backend_available() {
    probe();
    return s_probe == Probe::Available ? 1 : 0;
}

const char* ostrel_emoji_backend_name() {
    return ostrel_emoji_backend_available() ? ostrel_emoji_freetype_name() : "none";
}

int ostrel_emoji_render(const char* seq, size_t len, int size, EmojiBitmap* out) {
    if (!seq || len == 0 || size <= 0 || !out) return 0;
    clear(out);
    char a = 0, b = 0;
    // Flags come before the backend check, so a pair found on the sheet is drawn even with no
    // usable font. A pair the sheet lacks goes on to the font.
    if (ostrel_emoji_flags_code(seq, len, &a, &b) && ostrel_emoji_flags_has(a, b))
        return ostrel_emoji_flags_render(a, b, size, out);
    if (!ostrel_emoji_backend_available()) return 0;
    return ostrel_emoji_render_freetype(seq, len, size, out);
}
