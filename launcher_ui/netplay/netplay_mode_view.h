// The way into netplay: the mode chooser (view 8), the browser sign-in (view 9) and the
// "Player Name" dialog.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void netplay_mode_view_draw(LauncherModel* m, const LauncherTheme* t, float width);
void signin_view_draw(LauncherModel* m, const LauncherTheme* t, float width);
// Opens while the model's name prompt flag is set.
void draw_player_name_dialog(LauncherModel* m, const LauncherTheme* t);

// The clock the two sign-in timers read, in seconds; null restores ImGui's own time.
using NetplayUiClock = double (*)();
void netplay_set_ui_clock(NetplayUiClock clock);
double netplay_ui_now();
// "Your display": the netplay display-size combo, when there are two sizes or more.
void np_display_combo(LauncherModel* m);
