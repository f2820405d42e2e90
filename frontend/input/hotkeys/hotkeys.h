// Hotkeys of the host frame that work without a menu: the save-state menu, rewind, fast
// forward (held or latched) and the in-game menu chord; the gamepad buttons a hotkey uses
// alone, kept from the game; the player-1 gamepad's re-open. The frame's pacing and present
// that read them are frontend/frame/frame_pacing.h.
#pragma once

#include <cstdint>

namespace psx::frontend {

// Hotkey slots of hotkey_shortcut_down.
enum HotkeySlot : int { kSlotRewind = 0, kSlotSavestateMenu = 1, kSlotFastForward = 2, kSlotFastForwardToggle = 3 };

// Nonzero while the shortcut code is held on player 1's gamepad: 1..26 Back and button
// code - 1; 100..111 Back and a stick axis past half travel; 1000 + a mask of buttons, a
// single one needing Back unless a mod allows it directly (pad_sampling_shortcuts.cpp).
int hotkey_shortcut_down(int slot, int32_t code);
// Buttons withheld from the game this frame (bit n: gamepad button n).
uint32_t hidden_pad_buttons();
// The hotkey action: flips the fast-forward latch with its message.
void fast_forward_toggle_flip();
bool fast_forward_latched();
// The fast-forward speed message; "(locked)" while the latch holds it.
void fast_forward_show_speed(bool locked);
// Sets the latch without a message.
void set_fast_forward_latched(bool on);
// C: whether fast forward runs this frame.
bool fast_forward_wanted();
// The chord's state as a menu loop leaves it: a chord still held does not open the menu
// again at the next frame.
void menu_chord_set_latch(bool held);
// The neighbours the hotkeys call that tests stand in for; each starts as the real one.
struct HotkeyNeighbours {
    void (*savestate_menu_toggle)();
    void (*rewind_toggle)();
    bool (*runtime_menu_open)();
    void (*refresh_player_devices)();
    void (*local_mouse_reset)();
    uint64_t (*now_ms)();
};
HotkeyNeighbours& hotkey_neighbours();

void hotkeys_reset(); // tests: masks, latches, neighbours

} // namespace psx::frontend
