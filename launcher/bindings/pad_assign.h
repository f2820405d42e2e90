// PS1 gamepads of the launcher's players: the pads connected now are matched to the
// players every frame (a player keeps its pad across reconnects, two players never hold
// one connected pad), pad profiles in input.ini are applied, named, saved and deleted, and
// before a launch every pad in use gets its profile there for the runtime. Everything here
// does nothing unless the model serves the PS1. UI thread only.
#pragma once

#include <cstddef>
#include <string>

struct LauncherModel;
struct LauncherPadDevice;

// The name shown for a pad without one: "Controller <guid>" for a GUID under 8
// characters, "Controller …" with its last 8 otherwise, "Controller" for none.
std::string launcher_pad_controller_name(const char* guid);
// Fills empty or "Gamepad" names of gamepad players from input.ini or the GUID.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m);
// The per-frame matching over the device list the gamepad poll returned.
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherPadDevice* devices, int count);
// 1 when a gamepad player other than `player` (0-based) claims the instance.
int psx_instance_claimed_by_other(const LauncherModel* m, int player, int instance);
// player 0-based, clamped to 0..7; 1 when the stored name and deadzone were applied.
int launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player);
// The rest take 1-based players.
void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_save_psx_gamepad(LauncherModel* m, int player);
// Deletes the pad's profile; every player on that pad falls back to the keyboard.
void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player);
void launcher_binds_save_psx_keyboard(LauncherModel* m, int player);
// Imports a player's keyboard keys from another bind file; 1 when imported.
int launcher_binds_load_psx_keyboard(LauncherModel* m, int player, const char* file);
// Before the game starts: every gamepad player's pad gets its profile in input.ini.
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherPadDevice* devices, int count);
// The stored pads of input.ini, for the pad picker.
int launcher_binds_psx_known_count(void);
int launcher_binds_psx_known_at(int i, char* guid_out, size_t guid_size, char* name_out, size_t name_size);
int launcher_binds_psx_name_is_custom(const char* guid);
