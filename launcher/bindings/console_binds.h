// Bindings of the other consoles the launcher serves, each in its port's own files: the
// SNES pad mapping and per-controller profiles in config.ini, the N64 pad profiles and
// input.cfg fields, the NES camera keys and light gun, the Genesis pad labels. Each
// function does nothing unless the model serves its console. UI thread only.
#pragma once

#include <cstddef>
#include <string>

struct LauncherModel;
struct LauncherPadDevice;

bool is_snes_profile(const LauncherModel* m);
bool is_n64_profile(const LauncherModel* m);
bool is_gb_profile(const LauncherModel* m); // "gb" or "gbc"

// The keyboard bind file of the model's console (the front's path, else its default).
const char* launcher_binds_keybinds_path(const LauncherModel* m);
// A pad name fit for one INI line: control characters become blanks, ends trimmed.
std::string launcher_pad_clean_name(const char* name);
// A GUID that can key an INI section: not empty, printable, no blanks, brackets, "=", "#" or ";".
bool launcher_pad_guid_usable(const char* guid);

// SNES. The mapping list holds 12 pad button names for up, down, left, right, select,
// start, A, B, X, Y, L, R; the launcher's rows are Up, Down, Left, Right, A, B, X, Y, L,
// R, Start, Select.
constexpr int kSnesMapEntries = 12;
constexpr size_t kSnesTokenSize = 48;
extern const int kSnesUiToGamepadConfig[kSnesMapEntries];
// player_index 0 reads [GamepadMap] Controls, 1 ControlsP2; absent entries keep the defaults.
void snes_gamepad_read_config_order(int player_index, char out[kSnesMapEntries][kSnesTokenSize]);
void snes_gamepad_write_config_order(int player_index, const char entries[kSnesMapEntries][kSnesTokenSize]);
// The list in the launcher's row order.
void snes_gamepad_read_controls(int player_index, char out[kSnesMapEntries][kSnesTokenSize]);
void snes_gamepad_label(const char* token, char* out, size_t size);
// Equal length and equal ignoring ASCII case.
bool token_eq(const char* a, const char* b);
// 1 with the trimmed, non-empty value of key in [Controller.<guid>] of config.ini.
int snes_profile_get(const char* guid, const char* key, char* out, size_t size);
// Players 1 and 2.
int launcher_binds_snes_profile_exists(const LauncherModel* m, int player);
void launcher_binds_save_snes_gamepad(LauncherModel* m, int player);
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player);
// Per frame: seats free pads and takes names from the profiles or the devices.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherPadDevice* devices, int count);

// N64, players 1 to 8.
void launcher_binds_save_n64_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player);

// NES camera keys (actions 0-11) and light gun.
void launcher_binds_set_camera(LauncherModel* m, int action, int code);
void launcher_binds_reset_camera(LauncherModel* m);
