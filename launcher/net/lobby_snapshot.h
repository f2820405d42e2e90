// One frame's picture of the netplay room, asked of the netplay table once per frame: the
// seats and who sits in them, the spectators, who is not ready or lacks files, and the
// mod files this player must still choose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_c_api.h"

struct LauncherModel;

using LobbyMember = OstrelLauncherCLobbyMember;

struct LobbySnapshot {
    LobbyMember players[8];
    uint8_t player_occupied[8];
    LobbyMember spectators[4];
    uint8_t spectator_occupied[4];
    int32_t seats;           // 2..8
    int32_t spectator_seats; // 0..4
    int32_t spectator_base;
    int32_t seated;
    int32_t not_ready_count;
    char not_ready_names[160];
    int32_t needs_files_count;
    char needs_files[256];
    int32_t local_missing_count;
    char local_missing_labels[160];
    uint8_t needs_rom;
    uint8_t is_host;
    uint8_t link_lobby;
};

struct LobbyMissingFile {
    std::string package_id, feature_id, mod_name;
    OstrelLauncherCModResource resource;
};

// Fills the snapshot (cleared first); a room-size answer above 1 is also stored in the model.
void np_lobby_snapshot(LauncherModel* m, const OstrelLauncherCNetplay* table, LobbySnapshot* out);
// The readable labels of "package/feature;..." pairs, each once, joined with ", ".
std::string lobby_files_labels(const LauncherModel* m, const char* needed);
// Required, unchosen files of the installed mods the room offers, one per label.
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* m, const OstrelLauncherCNetplay* table);
