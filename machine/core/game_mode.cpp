/*
 * Decides whether the session counts as game mode. Sources are asked in falling priority and the
 * first that answers wins: the command-line override, a non-empty PSX_GAME_MODE, signs of
 * gamescope, then the Steam flag. Only the passed struct is read, never the environment itself.
 */
#include "machine/core/game_mode.h"

#include <cstring>

extern "C" int psx_game_mode_detect(const PsxGameModeInput* in, const char** reason) {
    auto say = [&](const char* text, int result) {
        if (reason) *reason = text;
        return result;
    };
    if (!in) return say("no environment", 0);
    if (in->override_mode >= 0)
        return say(in->override_mode ? "--game-mode" : "--no-game-mode", in->override_mode ? 1 : 0);
    // Only the exact text "0" turns the mode off, so "false" gives 1; an empty value counts as
    // unset and falls through.
    if (in->psx_game_mode && in->psx_game_mode[0])
        return say("PSX_GAME_MODE", std::strcmp(in->psx_game_mode, "0") != 0 ? 1 : 0);
    if ((in->xdg_current_desktop && std::strstr(in->xdg_current_desktop, "gamescope")) ||
        (in->gamescope_wayland_display && in->gamescope_wayland_display[0]))
        return say("gamescope session", 1);
    if (in->steam_gamepad_ui && std::strcmp(in->steam_gamepad_ui, "1") == 0) return say("Steam gamepad session", 1);
    return say("desktop", 0);
}
