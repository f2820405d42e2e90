// The launcher's main screen: header, the current view's body, footer and dialogs.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// A widget asks to be scrolled into the body's view (window coordinates).
struct NoteRevealRequest {
    uint8_t flag;
    float top, bottom;
};
extern NoteRevealRequest note_reveal_request;
// The lobby room took the host's match settings; cleared on entering or leaving the room.
extern uint8_t g_match_settings_synced;
// The body window's height, stored each dashboard frame.
extern float g_dash_window_h;

// A view's body; views without one draw an empty body.
using ViewBodyFn = void (*)(LauncherModel* m, const LauncherTheme* t, float width);
extern ViewBodyFn const kViewBodies[10];

void draw_header(LauncherModel* m, const LauncherTheme* t);
void draw_footer(LauncherModel* m, const LauncherTheme* t);
void draw_dialogs(LauncherModel* m, const LauncherTheme* t);

// The headers' and footers' text for the launch button's why-not tooltip, or null when
// the tooltip holds the image's headline and detail instead.
const char* launch_why_not(const LauncherModel* m, char* buf, int size);
