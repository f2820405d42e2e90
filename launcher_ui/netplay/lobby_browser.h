// View 3, the netplay lobby browser: lobbies, players online, server chat, its footer and
// the "Network Settings", "Automatch" and "Match found" dialogs.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void lobby_browser_view_draw(LauncherModel* m, const LauncherTheme* t, float width);
// The footer row of view 3: x0 its left, w its width, top its top (screen coordinates).
void lobby_browser_footer(LauncherModel* m, const LauncherTheme* t, float x0, float w, float top);
void draw_network_settings_dialog(LauncherModel* m, const LauncherTheme* t);
void draw_automatch_dialogs(LauncherModel* m, const LauncherTheme* t);
// Forgets the once-per-run state (settings file read, blocked list pushed): a new
// launcher run in the same process.
void lobby_browser_reset();
