// The dashboard's game panel (panel_game_draw is declared with the panel registry).
#pragma once

#include "launcher/media/cover_art.h"

// The download the cover button starts: null means the system's curl. Also forgets the
// cached answer on whether a download tool is present.
void game_panel_set_cover_fetch(LauncherCoverFetchFn fetch, void* context);
