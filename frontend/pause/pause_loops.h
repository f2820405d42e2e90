// The blocking loops the host frame enters while the guest must stand still: the host
// pause loop (while the pause stack is not empty), the save-state menu loop and the rewind
// loop. Each keeps the window alive: events are read, the held frame is presented again
// with the menus on top, and the watchdogs hear that the stall is a host pause.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace psx::frontend {

void host_pause_loop();
void savestate_menu_host_pause_loop();
void rewind_host_pause_loop();

// Presents the held frame once (also the game menu loop's present).
void rewind_pause_present();
// Feeds the held directions and buttons to the rewind view.
void rewind_poll_nav(uint64_t now_ms);

// Player 1's active-low pad word as the menus read it (0xFFFF: nothing held).
uint16_t player1_menu_pad_word();

// What the loops read and call that tests stand in for; each starts as the real one.
struct PauseLoopNeighbours {
    uint64_t (*now_ms)();
    void (*delay_ms)(uint32_t ms);
    const uint8_t* (*keyboard_state)(int* count);
    bool (*keyboard_focus)(); // the window has input focus, or there is none
    uint16_t (*player1_pad_word)();
    int (*player1_stick_x)(); // 0 without a gamepad
    bool (*savestate_shortcut_down)();
    void (*present_held_frame)();
    void (*host_pause_service)();
    void (*audio_set_paused)(int paused);
    void (*refresh_player_devices)();
    // The local mouse sees every event first; true keeps it from the loop.
    bool (*local_mouse_event)(const platform::Event* event);
    bool (*headless)();
    // One poll of the debug server: the guest stands still, but a client must still be
    // answered (its own pause included).
    void (*debug_poll)(int site);
};
PauseLoopNeighbours& pause_loop_neighbours();
void pause_loops_reset(); // tests: neighbours

} // namespace psx::frontend
