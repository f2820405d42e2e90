// Small drawing helpers the launcher's screens share: tab rows with status dots, segment
// buttons, status dots, the letter-spaced caption, left-elided texts, fitted pictures and
// the accessory-pak combo.
#pragma once

#include <cstdint>

#include <imgui.h>

struct LauncherModel;
struct LauncherTheme;
struct LauncherTexture;

struct OuiPlayerTabsLook {
    uint32_t fill;
    uint32_t fill_hover;
    uint32_t fill_selected;
    uint32_t outline_selected;
    uint32_t label;
    uint32_t label_selected;
    uint32_t bar;
    uint32_t dot_on;
    uint32_t dot_off;
    float height;
    float gap;
    float rounding;
};

OuiPlayerTabsLook dash_tabs_look(const LauncherTheme* t);

// Rows of at most per_row tabs (8 tabs at most); returns the tab clicked this frame, else
// the current one moved by step (which also takes keyboard focus). Nothing and 0 below one tab.
int oui_tab_rows(const char* name, int n, int current, const char* const* labels, const uint8_t* dots, float width,
                 const OuiPlayerTabsLook& look, int per_row, int step);
// "caption N" tabs, four to a row; the pad's shoulder buttons step through them.
int oui_player_tabs(int n, int current, const uint8_t* dots, float width, const OuiPlayerTabsLook& look,
                    const char* caption);
// The same with the pads' held buttons given (bit i: gamepad button i).
int oui_player_tabs_pads(int n, int current, const uint8_t* dots, float width, const OuiPlayerTabsLook& look,
                         const char* caption, uint32_t pad_held);

// Gamepad buttons held on the launcher's listed pads this frame, set by the window loop.
void launcher_widgets_set_pad_held(uint32_t held);
uint32_t launcher_widgets_pad_held();
// Gamepad buttons pressed this frame (from the button events, so a tap shorter than a frame
// counts), set by the window loop.
void launcher_widgets_set_pad_pressed(uint32_t pressed);
uint32_t launcher_widgets_pad_pressed();

// One segment of a segmented control; never reports a click while disabled.
bool segment_button(const char* id, const char* label, const ImVec2& size, bool selected, bool enabled,
                    const LauncherTheme* t);
void draw_dot(bool on, ImU32 on_colour, ImU32 off_colour);
void eyebrow_tracked(const char* caption);
// The text, or "…" and the shortest tail that fits the width, cut on character boundaries.
void elide_left(const char* text, float width, char* out, int size);
// The texture scaled into w x h and centred in avail; an empty w x h box without one.
void image_fit_centered(const LauncherTexture* texture, float w, float h, float avail);
void pak_kind_picker(LauncherModel* m, int player, float width);
