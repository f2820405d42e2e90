// Start-up of the shortcuts for guest waits: idle-loop skip and the VSync-query routine,
// from the title's game.toml.
#pragma once

#include <string>
#include <vector>

#include "config/game_config.h"

namespace VAVAdadizV4 {

// Installs the title's idle-skip switches (the environment wins where set), the bus's store
// tracker and host writer, the audited store-counter sites, the VSync-query routine and its
// event-horizon sites. Returns the start report's lines, each ending in a newline.
std::vector<std::string> apply_wait_shortcuts(const GameConfig& cfg);

} // namespace VAVAdadizV4
