// The start-up layer's environment variables, one table.
#pragma once

#include "machine/core/env_switches.h"

namespace psx::app {

struct AppSwitchTable {
    AppSwitchTable();
    // Path of the AppImage the program runs from, set by the AppImage runtime; read at each use.
    psx::env::Switch<const char*> appimage;
};

extern const AppSwitchTable kAppSwitches;

} // namespace psx::app
