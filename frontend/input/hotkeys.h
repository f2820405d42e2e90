// Hotkeys of the host frame that work without a menu: the save-state menu, rewind, fast
// forward (held or latched) and the in-game menu chord; the gamepad buttons a hotkey uses
// alone, kept from the game; the player-1 gamepad's re-open; and, each frame, whether fast
// forward, load acceleration or the FMV skip lets the frame be presented.
#pragma once

#include <cstdint>

#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Frames run under load acceleration. */
PSX_EXPORT extern uint64_t g_turbo_loads_frames;
PSX_END_DECLS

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
// Sets the latch without a message.
void set_fast_forward_latched(bool on);
// C: whether fast forward runs this frame.
bool fast_forward_wanted();
// The chord's state as a menu loop leaves it: a chord still held does not open the menu
// again at the next frame.
void menu_chord_set_latch(bool held);
// After the host stood still: the present counters of fast forward, load acceleration and
// the FMV skip, and the netplay movie countdown, start over.
void hotkeys_present_counters_reset();
// The frame's pad word, for the low-latency re-sample.
void note_frame_pad_word(int32_t pad_word);

// What load acceleration and the FMV skip decided for this frame.
struct TurboFrame {
    bool load_acceleration = false;
    double load_speed_factor = 0; // N times real time; 0 uncapped
    bool fmv_skip = false;
};
TurboFrame& turbo_frame();

// The neighbours the hotkeys call that tests stand in for; each starts as the real one.
struct HotkeyNeighbours {
    void (*savestate_menu_toggle)();
    void (*rewind_toggle)();
    bool (*runtime_menu_open)();
    void (*refresh_player_devices)();
    void (*local_mouse_reset)();
    uint64_t (*now_ms)();
    // A netplay session shows a 24-bit movie (the MDEC decoded within 8 frames).
    bool (*netplay_movie)();
};
HotkeyNeighbours& hotkey_neighbours();

void hotkeys_reset(); // tests: masks, latches, counters, neighbours

} // namespace psx::frontend
