// The launcher's game-info record for this title: what the window shows of it and the
// host's callbacks, with the disc table of a multi-disc title.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settings/game_config_apply.h"
#include "launcher/launcher_c_api.h"

namespace psx::app {

// Owns every text and table the record points at; lives while the window is open.
struct LauncherGameInfoStore {
    std::string title, subtitle, config_ini, keybinds_ini, artwork, saves_folder;
    std::vector<std::string> language_labels;
    std::vector<const char*> language_ptrs;
    std::vector<std::string> disc_paths;
    std::vector<OstrelLauncherCDisc> discs;
    OstrelLauncherCGameDescription description{};
};

// The four default shortcut pads the launcher offers, and whether any are given: with the
// chords off, only the title's direct shortcut has a pad; with them on and a direct
// shortcut, the chords with that one replaced; with them on and none, nothing.
bool shortcut_default_pads(const GameTitleState& title, std::array<int32_t, 4>& pads);

// Zeroes and fills the record (the description included) from the title, then adds the
// disc table when the roster holds two or more discs.
void ae_fill_psx_launcher_game_info(OstrelLauncherCGameInfo& info, LauncherGameInfoStore& store,
                                    const GameStartValues& start);

// After the build callbacks are in: the BIOS choice flag and, when a BIOS module can be
// built here without the build's setup entry, the one-time BIOS preparation.
void finish_launcher_game_info(OstrelLauncherCGameInfo& info, LauncherGameInfoStore& store, bool bios_offered,
                               bool module_supported);

} // namespace psx::app
