/* Detection of a console-like "game mode" session (gamescope, Steam gamepad UI). */
#ifndef VDZ_MACHINE_CORE_GAME_MODE_H
#define VDZ_MACHINE_CORE_GAME_MODE_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxGameModeInput {
    const char* psx_game_mode;             /* PSX_GAME_MODE */
    const char* xdg_current_desktop;       /* XDG_CURRENT_DESKTOP */
    const char* gamescope_wayland_display; /* GAMESCOPE_WAYLAND_DISPLAY */
    const char* steam_gamepad_ui;          /* SteamGamepadUI */
    int override_mode;                     /* -1 none, 1 --game-mode, 0 --no-game-mode */
} PsxGameModeInput;

/* Returns 1 for a game-mode session; *reason (when given) names why. */
PSX_EXPORT int psx_game_mode_detect(const PsxGameModeInput* in, const char** reason);

PSX_END_DECLS

#endif
