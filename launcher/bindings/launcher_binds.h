// The launcher's keyboard and pad binding stores, as far as the model reaches them.
#pragma once

// The light gun's mouse and crosshair switches of the NES store (0 or 1 each).
void launcher_binds_set_zapper(int mouse, int crosshair);

#include <cstddef>
#include <cstdint>
#include <string>

struct LauncherModel;

// The two files the launcher entry hands over (kept as given: the caller keeps them alive).
extern const char* g_launcher_config_path;
extern const char* g_launcher_keybinds_path;
// config.ini, "config.ini" when none was given.
const char* launcher_binds_config_path();

// The label of a key code: "(unbound)" for 0, "Mouse1".."Mouse5" for 513..517, else the
// platform's scan-code name.
std::string scancode_label(int code);

// Bindings front: loads the stores of the model's console and dispatches edits to them.
// Players are 1-based. The model's label rows show the player being configured.
void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path);
void launcher_binds_refresh(LauncherModel* m);
void reload_player_display(LauncherModel* m, int player);
void launcher_binds_set_button(LauncherModel* m, int player, int button, int code);
void launcher_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int code);
// kind 0 none, 1 gamepad button index, 2 axis index (direction < 0 its negative half).
void launcher_binds_set_pad_button(LauncherModel* m, int player, int button, int kind, int index, int direction);
void launcher_binds_set_field(LauncherModel* m, int player, int button, int slot, int kind, int value);
void launcher_binds_reset_player(LauncherModel* m, int player);
// The generic keyboard store's button of each launcher row; *count_out gets the row count.
const int* active_kb_index(const LauncherModel* m, int* count_out);

// Hotkeys: 27 chord lists in config.ini's [KeyMap].
constexpr int kLauncherHotkeyCount = 27;
constexpr int kHotkeyChordMax = 64; // one chord, with its terminator
const char* launcher_hotkey_key(int hotkey);   // the [KeyMap] key; null out of range
const char* launcher_hotkey_label(int hotkey); // the name shown
// The default chord list of the model's console ("" for none).
const char* launcher_hotkey_default(const LauncherModel* m, int hotkey);
// A chord: "Ctrl+", "Alt+", "Shift+" (in that order) and the key's name; empty for key 0.
void format_hotkey(int32_t key, uint16_t modifiers, char out[kHotkeyChordMax]);
// Parses one chord; 1 with the key and modifier pairs when the key is known.
int hotkey_token(const char* text, int32_t* key_out, uint16_t* modifiers_out);
int launcher_binds_hotkeys_equal(const char* a, const char* b);
int launcher_binds_hotkey_slots(const LauncherModel* m, int hotkey, char out[4][kHotkeyChordMax]);
void launcher_binds_set_hotkey(LauncherModel* m, int hotkey, int32_t key, uint16_t modifiers);
void launcher_binds_set_hotkey_slot(LauncherModel* m, int hotkey, int slot, int32_t key, uint16_t modifiers);
void launcher_binds_reset_hotkeys(LauncherModel* m, uint32_t mask);
void reload_hotkey_display(LauncherModel* m);
