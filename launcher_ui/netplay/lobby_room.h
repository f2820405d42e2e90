// View 7, the netplay room: seats, notes, chat and the room's dialogs ("Lobby Settings",
// "Swap seats?", "Game ROM needed", "Lobby Mods", "Mod files needed").
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

void draw_lobby(LauncherModel* m, const LauncherTheme* t);
// The view body's form.
void lobby_room_view_draw(LauncherModel* m, const LauncherTheme* t, float width);

// The player chose "Later" in "Game ROM needed".
extern uint8_t g_rom_needed_later;
// Seat-swap requests are declined until this time of the netplay UI clock.
extern double g_swap_decline_until;
