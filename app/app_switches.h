// The start-up layer's environment variables, one table.
#pragma once

#include "machine/core/env_switches.h"

namespace psx::app {

struct AppSwitchTable {
    AppSwitchTable();
    // Path of the AppImage the program runs from, set by the AppImage runtime; read at each use.
    psx::env::Switch<const char*> appimage;
    // No window, no launcher, no message boxes.
    psx::env::Switch<bool> headless;
    psx::env::Switch<bool> hidden_window;
    // Present at all (even empty or "0") keeps the launcher away.
    psx::env::Switch<bool> no_launcher;
};

extern const AppSwitchTable kAppSwitches;

} // namespace psx::app
