/*
 * Draws the save-state and settings pages in software into one static pixel buffer and hands that
 * buffer out as an overlay. The setters store what changed and clear the valid flag; the next
 * psx_savestate_menu_overlay_image call with a page open then redraws it whole, reading slots,
 * times and key labels as it goes. Setter calls that change nothing keep the cached page. A
 * runtime UI, when one is set, replaces the settings page and is rendered on every call instead of
 * cached.
 */
#include "frontend/menus/savestate_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/osd/osd_font.h"
#include "runtime_ui/software_render.h"
#include "frontend/menus/savestate_seams.h"

namespace psx::frontend {

namespace {

constexpr int W = kPanelWidth, H = kPanelHeight;
constexpr int kThumbW = 128, kThumbH = 96;
constexpr int kThumbAreaW = 136, kThumbAreaH = 102;
constexpr size_t kTextSize = 96;
// Holds a name of kRenameBytes (96) bytes and its terminator.
constexpr size_t kNameSize = 97;

constexpr uint32_t kBackground = 0xFF0F1118;
constexpr uint32_t kBand = 0xFF171B25;
constexpr uint32_t kAccent = 0xFFFFD24D;
constexpr uint32_t kBright = 0xFFE2E5EB;
constexpr uint32_t kSoft = 0xFFB8BDC8;
constexpr uint32_t kDim = 0xFF7F8796;
constexpr uint32_t kSecondary = 0xFFB2B8C2;
constexpr uint32_t kSelectedRow = 0xFF2B2830;
constexpr uint32_t kOtherRow = 0xFF191D27;
constexpr uint32_t kRowOutline = 0xFF303746;
constexpr uint32_t kEmptyThumb = 0xFF242A35;
constexpr uint32_t kEmptyThumbOutline = 0xFF3A4352;
constexpr uint32_t kPlaceholder = 0xFF707887;
constexpr uint32_t kReplayMark = 0xFFE8262A;
constexpr uint32_t kNoticeBand = 0xFF3A3218;
constexpr uint32_t kRouteBox = 0xFF202631;
constexpr uint32_t kRouteFixed = 0xFF596171;
constexpr uint32_t kRed = 0xFFFF6B6B;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The menu font: the IBM PC 8x8 shapes of 0x20 (space) to 0x5D ("]"), taken from the
// OSD's table, which holds the same shapes from 0x20 on.
constexpr int kFontFirst = 0x20, kFontLast = 0x5D;
const uint8_t (*const FONT8)[8] = FONT8X8;

// What the setters last stored. valid means s_pixels still shows these values, so a change to any
// of them must clear it; ui is borrowed and may be null.
struct PanelState {
    bool open = false;
    int selected = 0;
    bool replays = false;
    bool settings_open = false;
    bool port2 = false;
    bool route_available = false;
    OstrelRuntimeUi* ui = nullptr;
    char notice[kTextSize] = {};
    char unavailable[kTextSize] = {};
    bool valid = false;
};
PanelState s_panel;

// One buffer serves every page, and callers of the overlay function receive a pointer into it, so
// what they see there changes with the next redraw.
uint32_t s_pixels[W * H];
uint32_t s_thumbs[kSavestateMenuSlots][kThumbW * kThumbH];
char s_names[kSavestateMenuSlots][kNameSize];

void put(int x, int y, uint32_t argb) {
    if (x >= 0 && x < W && y >= 0 && y < H) s_pixels[y * W + x] = argb;
}

// Clipped to the panel before the loops, so a rectangle partly or wholly outside draws just what
// fits: x -5 with width 10 fills columns 0 to 4.
void fill_rect(int x, int y, int w, int h, uint32_t argb) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(W, x + w), y1 = std::min(H, y + h);
    for (int r = y0; r < y1; ++r)
        for (int c = x0; c < x1; ++c) s_pixels[r * W + c] = argb;
}

void fill_rows(int first, int last, uint32_t argb) { fill_rect(0, first, W, last - first + 1, argb); }

void fill_disc(int cx, int cy, int radius, uint32_t argb) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius) put(cx + dx, cy + dy, argb);
}

// c must lie within the font, from 0x20 to 0x5D, since the table is indexed without a check;
// draw_text sees to that. Bit 0 of a row is its leftmost pixel.
void draw_glyph(int x, int y, unsigned char c, uint32_t argb, int scale) {
    const uint8_t* rows = FONT8[c - kFontFirst];
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
            if ((rows[r] >> b) & 1u) fill_rect(x + scale * b, y + scale * r, scale, scale, argb);
}

void draw_text(int x, int y, const char* text, uint32_t argb, int scale) {
    if (!text) return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, x += 8 * scale) {
        unsigned char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        // Anything outside space to Z becomes a question mark, byte by byte, so a multi-byte
        // character would show several; savestate_panel_display_name reduces it to one beforehand.
        if (c < kFontFirst || c > 'Z') c = '?';
        draw_glyph(x, y, c, argb, scale);
    }
}

void stroke_rect(int x, int y, int w, int h, uint32_t argb) {
    // Without this test a height of 0 would still draw two horizontal lines.
    if (w <= 0 || h <= 0) return;
    for (int c = x; c < x + w; ++c) {
        put(c, y, argb);
        put(c, y + h - 1, argb);
    }
    for (int r = y; r < y + h; ++r) {
        put(x, r, argb);
        put(x + w - 1, r, argb);
    }
}

// A two-pixel line from (x0, y0) to (x1, y1).
void thick_line(int x0, int y0, int x1, int y1, uint32_t argb) {
    // One step per pixel of the longer axis leaves no gaps: from (9, 427) to (3, 439) that is 12
    // steps, with x moving one pixel every two. When both ends coincide steps is 0, and the tests
    // below avoid dividing by it.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const int x = x0 + (steps ? (x1 - x0) * i / steps : 0);
        const int y = y0 + (steps ? (y1 - y0) * i / steps : 0);
        fill_rect(x, y, 2, 2, argb);
    }
}

void draw_psx_button(int x, char kind) {
    constexpr int cy = 433;
    switch (kind) {
        case 'o':
            fill_disc(x + 9, cy, 8, kRed);
            // The ring is a red disc with a smaller one in the band's colour on top, so it needs
            // kBand behind it.
            fill_disc(x + 9, cy, 5, kBand);
            break;
        case 's':
            stroke_rect(x + 3, 427, 13, 13, 0xFFFF7EB6);
            stroke_rect(x + 4, 428, 11, 11, 0xFFFF7EB6);
            break;
        case 't':
            thick_line(x + 9, 427, x + 3, 439, 0xFF5FE0B0);
            thick_line(x + 9, 427, x + 15, 439, 0xFF5FE0B0);
            fill_rect(x + 3, 438, 13, 2, 0xFF5FE0B0);
            break;
        case 'x':
            thick_line(x + 3, 427, x + 13, 437, 0xFF5FA8FF);
            thick_line(x + 13, 427, x + 3, 437, 0xFF5FA8FF);
            break;
        default:
            fill_rect(x + 7, 426, 5, 15, 0xFFD7DCE6);
            fill_rect(x + 2, 431, 15, 5, 0xFFD7DCE6);
            break;
    }
}

// "%s MENU" with the action's key, or the fallback when it has none.
void draw_key_menu(int x, int y, int action, const char* fallback, const char* suffix, uint32_t argb) {
    char label[64];
    host_keymap_label(action, label, sizeof label);
    char text[96];
    std::snprintf(text, sizeof text, "%s %s", label[0] ? label : fallback, suffix);
    draw_text(x, y, text, argb, 1);
}

// Drawn when the settings are open and no runtime UI is set. While the route is unavailable, the
// stored port is not shown at all.
void draw_settings_page() {
    fill_rect(0, 0, W, H, kBackground);
    fill_rows(0, 53, kBand);
    draw_text(24, 16, "RUNTIME SETTINGS", kAccent, 2);
    draw_key_menu(480, 20, kKeymapRuntimeMenu, "F1", "MENU", kSoft);
    draw_text(44, 96, "CONTROLLER ROUTE", kBright, 1);
    fill_rect(36, 124, 568, 96, kRouteBox);
    stroke_rect(36, 124, 568, 96, s_panel.route_available ? kAccent : kRouteFixed);
    draw_text(58, 146, "HOST CONTROLLER 1", kSecondary, 1);
    draw_text(58, 174, "CONNECTED TO", kDim, 1);
    if (s_panel.route_available) {
        draw_text(360, 158, s_panel.port2 ? "PORT 2" : "PORT 1", kAccent, 2);
        draw_text(58, 236,
                  s_panel.port2 ? "SWAPPED MODE: CONTROLLER 1 DRIVES CONSOLE PORT 2"
                                : "NORMAL MODE: CONTROLLER 1 DRIVES CONSOLE PORT 1",
                  kBright, 1);
    } else {
        draw_text(296, 158, "UNAVAILABLE", kRed, 2);
        draw_text(58, 236, "DISABLED DURING NETPLAY OR MULTITAP", kSoft, 1);
    }
    draw_key_menu(58, 284, kKeymapSwapControllerPorts, "F6", "QUICK SWAP", kSecondary);
    draw_text(58, 316, "ENTER / LEFT / RIGHT  TOGGLE ROUTE", kBright, 1);
    draw_text(58, 344, "ESC / BACK  RESUME GAME", kBright, 1);
    draw_text(58, 396, "THE GAME IS PAUSED WHILE THIS MENU IS OPEN.", kDim, 1);
}

// Which slots have a thumbnail, read afresh.
void read_slots(bool has_thumb[kSavestateMenuSlots]) {
    const SavestateSeams& seams = savestate_seams();
    for (int s = 0; s < kSavestateMenuSlots; ++s) {
        s_names[s][0] = '\0';
        if (!s_panel.replays) {
            has_thumb[s] = seams.read_thumb(s, s_thumbs[s], kThumbW, kThumbH) != 0;
        } else {
            // A zero first pixel marks a missing picture: it is set before the call, and if the
            // call leaves it alone, the alpha test below reads 0 and the slot counts as having
            // none.
            s_thumbs[s][0] = 0;
            const bool ok = seams.replay_slot_info(s, s_names[s], kNameSize, s_thumbs[s]) != 0;
            s_names[s][kNameSize - 1] = '\0';
            if (!ok) s_names[s][0] = '\0';
            has_thumb[s] = ok && (s_thumbs[s][0] >> 24) != 0;
        }
    }
}

void draw_thumbnail(int slot, int top) {
    for (int r = 0; r < kThumbAreaH; ++r) {
        // Nearest-neighbour scaling in integers: the last row, 101, reads source row 101 * 96 /
        // 102 = 95, and the last column, 135, reads 127, so neither leaves the 128x96 picture.
        // Alpha is forced to opaque.
        const uint32_t* src = s_thumbs[slot] + (r * kThumbH / kThumbAreaH) * kThumbW;
        for (int c = 0; c < kThumbAreaW; ++c) put(146 + c, top + r, src[c * kThumbW / kThumbAreaW] | 0xFF000000u);
    }
}

bool slot_time(int slot, time_t* out) {
    const SavestateSeams& seams = savestate_seams();
    if (!s_panel.replays) return seams.slot_mtime(slot, out) != 0;
    char path[1024];
    if (!seams.replay_slot_path(slot, path, sizeof path) || !path[0]) return false;
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    *out = st.st_mtime;
    return true;
}

void draw_row(int i, int slot, bool has_thumb) {
    const SavestateSeams& seams = savestate_seams();
    const bool selected = slot == s_panel.selected;
    // Rows are 108 pixels high and start 114 apart, at 58, 172 and 286; the last ends at 393,
    // above the footer at 410.
    const int y = 58 + 114 * i;
    fill_rect(28, y, 584, 108, selected ? kSelectedRow : kOtherRow);
    stroke_rect(28, y, 584, 108, selected ? kAccent : kRowOutline);
    const uint32_t label_colour = selected ? kAccent : kBright;
    char label[24];
    std::snprintf(label, sizeof label, s_panel.replays ? "REPLAY %02d" : "SLOT %02d", slot + 1);
    draw_text(46, 76 + 114 * i, label, label_colour, 1);

    const int thumb_top = 61 + 114 * i;
    if (has_thumb) {
        draw_thumbnail(slot, thumb_top);
    } else {
        fill_rect(146, thumb_top, kThumbAreaW, kThumbAreaH, kEmptyThumb);
        stroke_rect(146, thumb_top, kThumbAreaW, kThumbAreaH, kEmptyThumbOutline);
        if (s_panel.replays && seams.replay_slot_exists(slot))
            fill_disc(214, 112 + 114 * i, 12, kReplayMark);
        else
            draw_text(197, 104 + 114 * i, s_panel.replays ? "---" : "NEW", kPlaceholder, 1);
    }
    if (s_panel.replays && s_names[slot][0])
        draw_text(306, 80 + 114 * i, savestate_panel_display_name(s_names[slot]).c_str(), label_colour, 1);

    time_t when = 0;
    char date[32] = {};
    struct tm local {};
    // The conversion runs only once a time was found, and a failure at any step falls through to
    // the text below, which also overwrites what strftime may have left.
    const bool dated = slot_time(slot, &when) && localtime_r(&when, &local) &&
                       std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local) > 0;
    if (!dated) std::snprintf(date, sizeof date, "%s", s_panel.replays ? "EMPTY" : "NEW SLOT");
    draw_text(306, 100 + 114 * i, date, selected ? kWhite : kSecondary, 1);
    if (selected) draw_text(524, 140 + 114 * i, "SELECT", kAccent, 1);
}

void draw_footer() {
    fill_rows(410, 479, kBand);
    const bool r = s_panel.replays;
    draw_psx_button(32, 'd');
    draw_text(56, 428, "SLOT", kBright, 1);
    draw_psx_button(132, 'x');
    draw_text(156, 428, r ? "PLAY" : "LOAD", kBright, 1);
    draw_psx_button(230, 's');
    draw_text(254, 428, r ? "EXPORT" : "SAVE", kBright, 1);
    if (r) {
        draw_psx_button(352, 't');
        draw_text(376, 428, "DELETE", kBright, 1);
        draw_psx_button(470, 'o');
        draw_text(494, 428, "BACK", kBright, 1);
    } else {
        draw_psx_button(352, 'o');
        draw_text(376, 428, "BACK", kBright, 1);
    }
    // The reason concerns save states, so the replays tab passes over it. On the states tab it
    // hides any notice, and the key help shows when there is nothing else to say.
    if (!r && s_panel.unavailable[0]) {
        draw_text(32, 454, s_panel.unavailable, kAccent, 1);
    } else if (s_panel.notice[0]) {
        fill_rows(446, 469, kNoticeBand);
        draw_text(32, 454, s_panel.notice, kAccent, 1);
    } else {
        draw_text(32, 454,
                  r ? "KEYS: ARROWS  ENTER PLAY  E EXPORT  DEL DELETE  F2 RENAME  ESC"
                    : "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK",
                  kSoft, 1);
    }
}

void draw_savestate_page() {
    const bool r = s_panel.replays;
    fill_rect(0, 0, W, H, kBackground);
    fill_rows(0, 59, kBand);
    draw_text(24, 14, r ? "REPLAYS" : "SAVE STATES", kAccent, 2);
    draw_text(330, 42, r ? "TAB / L1 R1: STATES" : "TAB / L1 R1: REPLAYS", kDim, 1);
    draw_key_menu(330, 16, kKeymapSaveStateMenu, "F7", "MENU", kSoft);

    bool has_thumb[kSavestateMenuSlots] = {};
    read_slots(has_thumb);
    // The 1-based number of the top row, chosen to keep the selection in the middle except at the
    // ends. With 12 slots, selected 0 gives 1 and rows 01-03, 5 gives 5 and rows 05-07, and 11
    // gives 10 and rows 10-12.
    const int first = std::clamp(s_panel.selected, 1, kSavestateMenuSlots - 2);
    char range[32];
    std::snprintf(range, sizeof range, "%02d-%02d / %02d", first, first + 2, kSavestateMenuSlots);
    draw_text(24, 42, range, kDim, 1);
    for (int i = 0; i < 3; ++i) draw_row(i, first - 1 + i, has_thumb[first - 1 + i]);
    draw_footer();
}

// Stores text cut to the buffer; false when it equals the stored one (nothing changes).
bool store_text(char* stored, const char* text, bool compare_prefix) {
    const char* t = text ? text : "";
    // Text over 95 bytes is stored cut, so comparing it in full would differ at every call and
    // force a redraw each time. The prefix comparison looks at just the part that can be stored.
    const bool same = compare_prefix ? std::strncmp(stored, t, kTextSize - 1) == 0 : std::strcmp(stored, t) == 0;
    if (same) return false;
    std::snprintf(stored, kTextSize, "%s", t);
    s_panel.valid = false;
    return true;
}

} // namespace

bool savestate_panel_valid() { return s_panel.valid; }
std::string savestate_panel_notice() { return s_panel.notice; }
std::string savestate_panel_unavailable() { return s_panel.unavailable; }

// Makes a name drawable in the ASCII font: a middle dot (0xC2 0xB7) becomes a dash, and any other
// multi-byte character one question mark. Over 36 characters, the first 34 are kept with two dots;
// 36 at 8 pixels from x 306 end at 594, inside the row's edge at 612.
std::string savestate_panel_display_name(const char* name) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(name ? name : "");
    while (*p) {
        if (p[0] == 0xC2 && p[1] == 0xB7) {
            out += '-';
            p += 2;
        } else if (*p >= 0x80) {
            out += '?';
            ++p;
            while ((*p & 0xC0) == 0x80) ++p;
        } else {
            out += static_cast<char>(*p++);
        }
    }
    if (out.size() > 36) out = out.substr(0, 34) + "..";
    return out;
}

void savestate_panel_reset() { s_panel = PanelState{}; }

} // namespace psx::frontend

using psx::frontend::s_panel;

// The slot is clamped, so drawing can index by it. Opening counts as a change, so the first page
// after it is drawn afresh.
void psx_savestate_menu_set_state(int open, int selected) {
    const bool o = open != 0;
    const int s = std::clamp(selected, 0, psx::frontend::kSavestateMenuSlots - 1);
    if (o == s_panel.open && s == s_panel.selected) return;
    s_panel.open = o;
    s_panel.selected = s;
    s_panel.valid = false;
}

// Slot contents are read only while a page is drawn, so the cache does not notice a change to them
// unless it is told.
void psx_savestate_menu_note_slots_changed(void) { s_panel.valid = false; }

// Returns 0 when the notice is unchanged or cleared, otherwise the length of the text as given,
// even where fewer bytes were stored: 100 bytes return 100 with 95 kept.
int psx_savestate_menu_set_notice(const char* text) {
    if (!psx::frontend::store_text(s_panel.notice, text, true)) return 0;
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

int psx_savestate_menu_set_unavailable(const char* text) {
    if (!psx::frontend::store_text(s_panel.unavailable, text, false)) return 0;
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

void psx_savestate_menu_set_replays(int replays) {
    if ((replays != 0) == s_panel.replays) return;
    s_panel.replays = replays != 0;
    s_panel.valid = false;
}

void psx_savestate_menu_set_runtime_settings(int open, int port2, int available) {
    if ((open != 0) == s_panel.settings_open && (port2 != 0) == s_panel.port2 &&
        (available != 0) == s_panel.route_available)
        return;
    s_panel.settings_open = open != 0;
    s_panel.port2 = port2 != 0;
    s_panel.route_available = available != 0;
    s_panel.valid = false;
}

// Stores the pointer without taking ownership, so ui must stay alive until another or null is set;
// null brings back the built-in settings page.
void psx_savestate_menu_set_runtime_ui(OstrelRuntimeUi* ui) {
    if (ui == s_panel.ui) return;
    s_panel.ui = ui;
    s_panel.valid = false;
}

void psx_savestate_menu_note_runtime_changed(void) { s_panel.valid = false; }

int psx_savestate_menu_needs_present(void) { return s_panel.open || s_panel.settings_open ? 1 : 0; }

void psx_savestate_menu_get_state(int* open, int* selected, int* unavailable) {
    if (open) *open = s_panel.open ? 1 : 0;
    if (selected) *selected = s_panel.selected;
    if (unavailable) *unavailable = s_panel.unavailable[0] ? 1 : 0;
}

int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    using namespace psx::frontend;
    if (!s_panel.open && !s_panel.settings_open) {
        if (pixels) *pixels = nullptr;
        if (width) *width = 0;
        if (height) *height = 0;
        return 0;
    }
    // Rendered on each call, whatever valid says. This overwrites the cached page, but leaving the
    // branch takes a change to settings_open or ui, and both setters clear valid. The last
    // argument is the row length in bytes.
    if (s_panel.settings_open && s_panel.ui) {
        std::fill(std::begin(s_pixels), std::end(s_pixels), kBackground);
        ostrel_runtime_ui_render_argb8888(s_panel.ui, s_pixels, W, H, W * 4);
    } else if (!s_panel.valid) {
        // Settings take precedence when both pages are open.
        if (s_panel.settings_open)
            draw_settings_page();
        else
            draw_savestate_page();
        s_panel.valid = true;
    }
    if (pixels) *pixels = s_pixels;
    if (width) *width = W;
    if (height) *height = H;
    return 1;
}
