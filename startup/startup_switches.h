// The environment variables of start-up's shared records, one table.
#pragma once

#include "machine/core/env_switches.h"

namespace psx::startup {

struct StartupSwitchTable {
    StartupSwitchTable();
    // Path of the AppImage the program runs from, set by the AppImage runtime; read at each use.
    psx::env::Switch<const char*> appimage;
};

extern const StartupSwitchTable kStartupSwitches;

} // namespace psx::startup
