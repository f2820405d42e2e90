// The actions the netplay screens share over the netplay table: own addresses, the lobby
// list, joining, taking a negotiated launch, the service's error codes as sentences, the
// player menu and four small widgets. Each does nothing outside netplay mode.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct OstrelLauncherCNetplay;

void np_refresh_host_ip(LauncherModel* m);
void np_refresh_lobby_list(LauncherModel* m);
void np_connect_and_list(LauncherModel* m);
void np_join_selected(LauncherModel* m);
void np_try_launch(LauncherModel* m);
// The last error code as a sentence in the status line (or its dialog), then cleared.
void np_ingest_last_error(LauncherModel* m, const OstrelLauncherCNetplay* table);
// The right-click menu of the item drawn just before (online mode only).
void np_player_menu(LauncherModel* m, const LauncherTheme* t, const char* account_id, const char* name,
                    const char* message_id);
bool np_mode_card(const LauncherTheme* t, const char* id, const char* title, const char* body, bool accent,
                  float width);
void np_draw_country_flag(const LauncherTheme* t, const char* code);
void np_copyable_readonly_input(const char* id, char* text, int size, const LauncherTheme* t);
void lobby_pick_game_rom(LauncherModel* m);
