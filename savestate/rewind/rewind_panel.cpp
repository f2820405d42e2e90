/*
 * Paints the whole strip into the caller's 640 x 176 pixel array, from scratch on each call.
 * panel_draw lays down the background, then the title and counter, the button legend and last the
 * cards. The helpers overwrite pixels and never blend, so later drawing covers earlier. Apart from
 * the background fill, pixels are written through put, which clips, so layout code may run past
 * the edges.
 */
#include "savestate/rewind/rewind_panel.h"

#include <cstdio>

#include "savestate/rewind/rewind_font.h"
#include "savestate/slots/savestate_slots.h"

namespace psx::savestate {

namespace {

constexpr uint32_t kGold = 0xFFFFD24Du;
constexpr uint32_t kCounter = 0xFFE8E8E8u;
constexpr uint32_t kEmpty = 0xFF888888u;
constexpr uint32_t kLabel = 0xFFE2E5EBu;
constexpr uint32_t kMenuKey = 0xFFAAAAAAu;
constexpr uint32_t kCircle = 0xFFFF6B6Bu;
constexpr uint32_t kCross = 0xFF5FA8FFu;
constexpr uint32_t kDpad = 0xFFD7DCE6u;
constexpr uint32_t kCardBorder = 0xFF3A3A3Au;
constexpr int kGlyphRow = 163; // centre row of the button glyphs
constexpr int kLabelRow = 159;

void put(uint32_t* panel, int x, int y, uint32_t colour) {
    if (x >= 0 && x < kPanelWidth && y >= 0 && y < kPanelHeight) panel[y * kPanelWidth + x] = colour;
}

void fill(uint32_t* panel, int x, int y, int w, int h, uint32_t colour) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) put(panel, col, row, colour);
}

// r2 is the squared radius. The scan reaches 8 pixels each way, so an r2 above 64 would come out
// with flattened sides.
void disc(uint32_t* panel, int cx, int cy, int r2, uint32_t colour) {
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx)
            if (dx * dx + dy * dy <= r2) put(panel, cx + dx, cy + dy, colour);
}

// The thumbnail scaled (nearest sample) into w x h with its top left at (x, y), inside
// a border of the given width.
void card(uint32_t* panel, int x, int y, int w, int h, int border, uint32_t border_colour, const uint32_t* thumb) {
    fill(panel, x - border, y - border, w + 2 * border, h + 2 * border, border_colour);
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx) {
            // Multiplying before dividing keeps the fraction until the end: at h = 90, row 45
            // reads thumbnail row 48 and the last row, 89, reads 94. Without a thumbnail the card
            // is filled with 0, fully transparent, not with the background.
            const uint32_t pixel =
                thumb ? thumb[(dy * PSX_SAVESTATE_THUMB_H / h) * PSX_SAVESTATE_THUMB_W + dx * PSX_SAVESTATE_THUMB_W / w]
                      : 0u;
            put(panel, x + dx, y + dy, pixel);
        }
}

} // namespace

void panel_draw_text(uint32_t* panel, int x, int y, const char* text, uint32_t colour) {
    for (; text && *text; ++text, x += 8) {
        int c = static_cast<unsigned char>(*text);
        // Folding comes before the range test because the font stops at "Z", so a "[" or "{" still
        // ends up as "?".
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c < kFont8First || c >= kFont8First + kFont8Glyphs) c = '?';
        const auto& glyph = kFont8[c - kFont8First];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row] & (1u << col)) put(panel, x + col, y + row, colour);
    }
}

void panel_draw_button(uint32_t* panel, int x, char glyph) {
    if (glyph == 'o') {
        disc(panel, x + 9, kGlyphRow, 64, kCircle);
        // The inner disc puts the background back, leaving a ring 3 pixels wide.
        disc(panel, x + 9, kGlyphRow, 25, kPanelBackground);
    } else if (glyph == 'x') {
        for (int k = 0; k < 11; ++k) {
            fill(panel, x + 3 + k, 157 + k, 2, 2, kCross);
            fill(panel, x + 13 - k, 157 + k, 2, 2, kCross);
        }
    } else {
        fill(panel, x + 7, 156, 5, 15, kDpad);
        fill(panel, x + 2, 161, 15, 5, kDpad);
    }
}

void panel_draw(uint32_t* panel, const PanelContent& c) {
    for (int i = 0; i < kPanelWidth * kPanelHeight; ++i) panel[i] = kPanelBackground;

    panel_draw_text(panel, 12, 8, "REWIND", kGold);
    char line[64];
    if (c.count > 0) {
        std::snprintf(line, sizeof line, "%d / %u   F%u", static_cast<int>(c.selected) + 1, c.count, c.selected_tick);
        panel_draw_text(panel, 120, 8, line, kCounter);
    } else {
        panel_draw_text(panel, 120, 8, "NO SNAPSHOTS YET", kEmpty);
    }

    panel_draw_button(panel, 12, 'd');
    panel_draw_text(panel, 36, kLabelRow, "SEEK", kLabel);
    panel_draw_button(panel, 116, 'x');
    panel_draw_text(panel, 140, kLabelRow, "LOAD", kLabel);
    panel_draw_button(panel, 216, 'o');
    panel_draw_text(panel, 240, kLabelRow, "CLOSE", kLabel);
    std::snprintf(line, sizeof line, "%s MENU", c.menu_key && *c.menu_key ? c.menu_key : "F8");
    panel_draw_text(panel, 512, kLabelRow, line, kMenuKey);

    const int s = static_cast<int>(c.selected);
    for (uint32_t i = 0; i < c.count; ++i) {
        const int d = static_cast<int>(i) - s;
        const bool selected = d == 0;
        // The selected card starts at 260, which centres its 120 pixels in 640. The others are 96
        // wide with a gap of 10, hence the step of 106; those to the right start 24 further on
        // because the selected card is that much wider. For d = -1, 0, 1 left is 154, 260, 390.
        const int left = d * 106 + (d <= 0 ? 260 : 284);
        const int w = selected ? 120 : 96, h = selected ? 90 : 72;
        // Skipped cards never ask for their thumbnail: d = 3 starts at 602 and is partly shown, d
        // = 4 at 708 is not.
        if (left >= kPanelWidth - 1 || left + w < 0) continue;
        const uint32_t* thumb = c.thumb ? c.thumb(i, c.user) : nullptr;
        if (selected)
            card(panel, left, 20, w, h, 3, kGold, thumb);
        else
            card(panel, left, 28, w, h, 1, kCardBorder, thumb);
    }
}

} // namespace psx::savestate
