// Fills and blends work on red and blue together in one word (two 16-bit lanes) and green
// alone, so the row loops stay plain integer code that the compiler can vectorise.
#include "runtime_ui/argb_draw.h"

#include "runtime_ui/pixel_loop.h"

#include <algorithm>
#include <cstdint>

namespace psx::runtime_ui {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// Both 16-bit lanes divided by 255 (each lane at most 255 x 255).
inline uint32_t div255_lanes(uint32_t x) { return ((x + 0x00010001u + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu; }

// Half-open pixel range: x1 and y1 lie one past the last pixel, so x1 - x0 is the run length.
struct Span {
    int x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The far edges are summed in 64 bits because x + w can pass the int range. With x = -10 and w =
// 30 on a wide canvas the span is 0 to 20; a rectangle wholly to the left gets x1 = 0 and is
// empty.
Span clip(const Canvas& c, int x, int y, int w, int h) {
    const int64_t x1 = std::min<int64_t>((int64_t)x + w, c.width);
    const int64_t y1 = std::min<int64_t>((int64_t)y + h, c.height);
    return Span{std::max(x, 0), std::max(y, 0), (int)std::max<int64_t>(x1, 0), (int)std::max<int64_t>(y1, 0)};
}

// alpha + keep is 255, so no lane passes 255 x 255, the bound the division needs. A stored byte of
// 100 under 200 at alpha 128 gives 100 x 127 + 200 x 128 = 38300, which becomes 150.
VDZ_PIXEL_LOOP void blend_row(uint32_t* __restrict row, int n, uint32_t rgb, uint32_t alpha) {
    const uint32_t keep = 255 - alpha;
    const uint32_t src_rb = (rgb & 0x00FF00FFu) * alpha;
    const uint32_t src_g = ((rgb >> 8) & 0xFFu) * alpha;
    for (int i = 0; i < n; ++i) {
        const uint32_t d = row[i];
        const uint32_t rb = div255_lanes((d & 0x00FF00FFu) * keep + src_rb);
        const uint32_t g = div255(((d >> 8) & 0xFFu) * keep + src_g);
        row[i] = kOpaque | rb | (g << 8);
    }
}

VDZ_PIXEL_LOOP void darken_row(uint32_t* __restrict row, int n, uint32_t keep) {
    for (int i = 0; i < n; ++i) {
        const uint32_t d = row[i];
        const uint32_t rb = div255_lanes((d & 0x00FF00FFu) * keep);
        const uint32_t g = div255(((d >> 8) & 0xFFu) * keep);
        row[i] = kOpaque | rb | (g << 8);
    }
}

} // namespace

void rect(const Canvas& c, int x, int y, int w, int h, uint32_t rgb, int alpha) {
    if (w <= 0 || h <= 0) return;
    const Span s = clip(c, x, y, w, h);
    if (s.empty()) return;
    // Alpha 0 still runs the blend, which keeps the colours but sets the alpha byte to 0xFF.
    alpha = std::clamp(alpha, 0, 255);
    rgb &= 0x00FFFFFFu;
    for (int yy = s.y0; yy < s.y1; ++yy) {
        uint32_t* row = c.row(yy) + s.x0;
        if (alpha == 255)
            std::fill_n(row, s.x1 - s.x0, kOpaque | rgb);
        else
            blend_row(row, s.x1 - s.x0, rgb, (uint32_t)alpha);
    }
}

// The corners are covered by two bars, which leaves no mark because both are opaque. A t of 0 or
// less draws nothing, as rect() rejects it.
void outline(const Canvas& c, int x, int y, int w, int h, int t, uint32_t rgb) {
    rect(c, x, y, w, t, rgb, 255);
    rect(c, x, y + h - t, w, t, rgb, 255);
    rect(c, x, y, t, h, rgb, 255);
    rect(c, x + w - t, y, t, h, rgb, 255);
}

void darken(const Canvas& c, int d) {
    d = std::clamp(d, 0, 255);
    for (int y = 0; y < c.height; ++y) {
        uint32_t* row = c.row(y);
        if (d == 255)
            std::fill_n(row, c.width, kOpaque);
        else
            darken_row(row, c.width, (uint32_t)(255 - d));
    }
}

// The gap after the last glyph counts too: "AB" at scale 2 gives 24, though its blocks end at 22.
int text_width(const char* text, int scale) {
    if (!text) return 0;
    int glyphs = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) glyphs += *p < 128;
    return 6 * scale * glyphs;
}

void draw_text(const Canvas& c, int x, int y, int scale, uint32_t rgb, const char* text, int right_limit) {
    if (!text || !*text || scale < 1) return;
    int64_t pen = x;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (*p >= 128) continue;
        // The five columns must fit but the gap need not: at scale 1 from x = 0, a limit of 11
        // admits two glyphs.
        if (pen + 5 * scale > right_limit) break;
        const uint64_t bits = glyph_bits(*p);
        for (int r = 0; r < 7; ++r) {
            const uint32_t row = (uint32_t)(bits >> (5 * r)) & 0x1Fu;
            for (int col = 0; col < 5; ++col) {
                // Column 0 tests bit 4, so a row of 0x11 lights the two outer columns.
                if (row & (0x10u >> col)) rect(c, (int)pen + col * scale, y + r * scale, scale, scale, rgb, 255);
            }
        }
        pen += 6 * scale;
        if (pen > c.width) break; // nothing further can show
    }
}

} // namespace psx::runtime_ui
