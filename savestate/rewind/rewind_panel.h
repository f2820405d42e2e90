// The rewind strip's panel: a 640 x 176 ARGB image drawn here with the panel's own font,
// the three button glyphs and one card per snapshot.
#pragma once

#include <cstdint>

namespace psx::savestate {

constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 176;
constexpr uint32_t kPanelBackground = 0xE0101218u;

// What the panel shows. thumb(i) gives snapshot i's 128 x 96 thumbnail, oldest first.
struct PanelContent {
    uint32_t count = 0;
    uint32_t selected = 0;
    uint32_t selected_tick = 0;
    const char* menu_key = "F8";
    const uint32_t* (*thumb)(uint32_t index, const void* user) = nullptr;
    const void* user = nullptr;
};

// Set bits in the colour; lower case as capitals, other characters outside the font as
// "?"; 8 pixels a character; nothing outside the panel.
void panel_draw_text(uint32_t* panel, int x, int y, const char* text, uint32_t colour);
// "o" circle, "x" cross, anything else the D-pad; on the rows 151..171.
void panel_draw_button(uint32_t* panel, int x, char glyph);
void panel_draw(uint32_t* panel, const PanelContent& content);

} // namespace psx::savestate
