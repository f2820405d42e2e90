// The host hotkeys ([KeyMap] of config.ini): which file was chosen and which key each
// action is bound to. Reading the section arrives with the keymap's own module; until then
// actions are bound through host_keymap_bind and the built-in set binds none.
#pragma once

#include <cstdint>
#include <string>

namespace psx::frontend {

// Loads the hotkeys from config.ini at path, or the built-in ones for a null or empty path.
void host_keymap_load(const char* path);
// The path of the last load; empty for the built-in hotkeys.
const std::string& host_keymap_path();

inline constexpr int kHostKeymapActions = 32;
// Binds an action to a scan code with the modifier bits that must be held (0: any);
// scan code 0 unbinds. Actions outside 0..31 are ignored.
void host_keymap_bind(int action, int scancode, uint16_t modifiers);
// Nonzero while the action's key is held in the keyboard state (count entries by scan
// code) with its modifiers.
int host_keymap_down(int action, const uint8_t* keys, int count, uint16_t modifiers);

} // namespace psx::frontend
