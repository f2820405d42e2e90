// The per-console keyboard bind stores the bindings front dispatches to, and the console
// pieces it calls for the SNES, NES, Genesis and PS1 pad names. Key codes: 0 unbound,
// platform scan codes below 512, 513 to 517 mouse buttons 1 to 5.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;

// PS1 keyboard (keybinds.ini): players 0-4, buttons 0-23, slot 1 the second key. init
// (re)loads the file and returns the count of telling lines read, 0 when it wrote the
// defaults; out-of-range calls read 0 and change nothing; every change rewrites the file.
int oui_psx_binds_init(const char* path);
int oui_psx_binds_get(const char* path, int player, int button);
int oui_psx_binds_get_slot(const char* path, int player, int button, int slot);
void oui_psx_binds_set(const char* path, int player, int button, int code);
void oui_psx_binds_set_slot(const char* path, int player, int button, int slot, int code);
void oui_psx_binds_reset(const char* path, int player);
void oui_psx_binds_save(const char* path);
int oui_psx_binds_load_profile(const char* path, int player, const char* file);

// N64 (input.cfg): device 0 keyboard, 1 pad; buttons 0-17; slots 0-1.
void oui_n64_binds_init(const char* path);
void oui_n64_binds_get(const char* path, int device, int button, int slot, int* kind, int* value);
void oui_n64_binds_set(const char* path, int device, int button, int slot, int kind, int value);
void oui_n64_binds_reset_device(const char* path, int device);
void oui_n64_binds_label(int kind, int value, char* out, size_t size);

// NES (keybinds.ini of the NES port): players 0-3, buttons 0-7; camera actions 0-11.
void oui_nes_binds_init(const char* path);
int oui_nes_binds_get(const char* path, int player, int button);
void oui_nes_binds_set(const char* path, int player, int button, int code);
void oui_nes_binds_reset(const char* path, int player);
void oui_nes_zapper_get(const char* path, int* mouse, int* crosshair);
void oui_nes_zapper_set(const char* path, int mouse, int crosshair);
int oui_nes_camera_bind_get(const char* path, int action);
void oui_nes_camera_bind_set(const char* path, int action, int code);
void oui_nes_camera_bind_reset(const char* path);

// Genesis (settings.ini): players 0-3, buttons 0-11; pad kind 0 none, 1 button, 2 axis.
void oui_genesis_binds_init(const char* path);
int oui_genesis_binds_get_key(const char* path, int player, int button);
void oui_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* index, int* direction);
void oui_genesis_binds_set_key(const char* path, int player, int button, int code);
void oui_genesis_binds_set_pad(const char* path, int player, int button, int kind, int index, int direction);
void oui_genesis_binds_reset(const char* path, int player);

// Game Boy (runtime_prefs.ini): buttons 0-7, slots 0-1; codes 0-511. A key is kept at one
// slot only; a null path changes memory alone.
void oui_gb_binds_init(const char* path);
int oui_gb_binds_get(const char* path, int button);
int oui_gb_binds_get_slot(const char* path, int button, int slot);
void oui_gb_binds_set(const char* path, int button, int code);
void oui_gb_binds_set_slot(const char* path, int button, int slot, int code);
void oui_gb_binds_reset(const char* path);

// The generic two-player keyboard store (keybinds.ini): 16 buttons a, b, x, y, l, r, start,
// select, up, down, left, right, l2, r2, l3, r3. Player 2 is player 2, anything else
// player 1. init uses keybinds.ini in the folder of path and returns 0 when that file can
// be neither read nor created; set and reset change memory only, save writes the file.
int ostrelui_keybinds_init(const char* path);
int32_t* ostrelui_keybinds_get(void); // player 1's 16 codes, then player 2's
int ostrelui_keybinds_button_count(void);
const char* ostrelui_keybinds_button_name(int index);
int ostrelui_keybinds_get_button(int player, int button);
void ostrelui_keybinds_set_button(int player, int button, int code);
void ostrelui_keybinds_reset_player(int player);
int ostrelui_keybinds_save(void);
// The player's button word from a 512-entry keyboard state: bits 11..0 B, Y, select,
// start, up, down, left, right, A, X, L, R; 0 for a null state.
uint32_t ostrelui_keybinds_read_player(const uint8_t* keys, int player);

// Console parts of the front: PS1 pad names, NES camera labels, SNES and Genesis pads.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m);
void launcher_binds_refresh_camera(LauncherModel* m);
void snes_gamepad_label(LauncherModel* m, int player, int row, char* out, size_t size);
void snes_gamepad_set(LauncherModel* m, int player, int button, int kind, int index, int direction);
void snes_gamepad_reset_player(LauncherModel* m, int player);
void genesis_pad_label(int kind, int index, int direction, char* out, size_t size);
