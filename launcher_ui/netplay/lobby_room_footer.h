// The netplay room's footer (Leave Lobby, room settings, mods, the host's PLAY or a guest's
// disc pick) with the match start, and the moderation dialogs "Ignored & Blocked" and
// "Report Message".
#pragma once

struct LauncherModel;
struct LauncherTheme;

void lobby_room_footer(LauncherModel* m, const LauncherTheme* t, float x0, float w, float top);
// The host's match start: delay and prediction from the players' latencies, ready, start.
void np_start_match(LauncherModel* m);
void draw_moderation_dialog(LauncherModel* m, const LauncherTheme* t);
void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme* t);
