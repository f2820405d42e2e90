// Small drawing pieces of the game's card: box art, the disc verdict with its checklist,
// marks, the disc selector, the save row, the cover's corner buttons, and the services of
// those buttons (cover serials, icon files, the notice over the cover).
#pragma once

#include <cstdint>
#include <string>

#include <imgui.h>

struct LauncherModel;
struct LauncherTheme;
struct LauncherTexture;

// A notice over the cover until its expiry (seconds of UI time).
struct CardNotice {
    char text[200];
    double expires;
};
extern CardNotice card_notice;
// Sets the notice for 8 seconds from now.
void card_notice_post(const char* text);

// The failure red of refused discs.
inline const ImVec4 kFailureRed{0.945f, 0.322f, 0.322f, 1.0f};

void hero_boxart_centered(const LauncherTexture* texture, float height, float width);
void draw_verdict_block(LauncherModel* m, const LauncherTheme* t, float width, bool with_selector, bool reveal_note);
void state_mark(bool good, const LauncherTheme* t, const ImVec4* colour);
void kv_row(const char* label, const char* value, const LauncherTheme* t, bool show_mark, bool good,
            const ImVec4* colour);
void draw_disc_selector(LauncherModel* m, const LauncherTheme* t, bool boxed, float width);
void draw_save_row(LauncherModel* m, const LauncherTheme* t);
bool corner_button(const char* id, float size, bool enabled, bool icon_glyph, const LauncherTheme* t);
// The serials the cover lookup tries, in order (0 to 2 written).
int cover_serials(const LauncherModel* m, char out[2][16]);
// Writes launcher-icon.ico and launcher-icon.png in the user folder and posts the notice;
// true when the ICO was written.
bool icon_write(const LauncherModel* m, const uint8_t* rgba, int width, int height, bool from_save);

// The verdict line for the model: its text (untranslated), icon (0 ok, 1 warn, 2 bad,
// 3 none) and colour.
struct VerdictLine {
    const char* text;
    int icon;
    ImVec4 colour;
};
VerdictLine verdict_line(const LauncherModel* m, const LauncherTheme* t);
