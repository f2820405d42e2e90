// The dialogs through which a player creates or enters a netplay room: "Host Lobby",
// "Join Lobby" (a listed room's password) and "Join Direct" (a LAN room by address).
#pragma once

struct LauncherModel;
struct LauncherTheme;

void draw_host_lobby_dialog(LauncherModel* m, const LauncherTheme* t);
void draw_join_lobby_dialog(LauncherModel* m, const LauncherTheme* t);
void draw_join_direct_dialog(LauncherModel* m, const LauncherTheme* t);
// The Host Lobby dialog's error line (empty when none).
const char* host_lobby_error();
