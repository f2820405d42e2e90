// Pad input as the host frame hands it to the serial port, and the flags that decide
// whether the player's live input reaches the game.
#pragma once

#include <cstdint>

#include "frontend/platform/platform.h"

namespace psx::frontend {

// Everything that can keep live input from the game this frame.
struct PadInputContext {
    bool override_active = false; // the input route forces the pad word
    bool headless = false;
    bool netplay_active = false;
    bool netplay_resimulating = false;
    bool selfcheck_input_locked = false;
    bool selfcheck_resimulating = false;
    bool render_pass_active = false;
    bool savestate_menu_open = false;
    bool rewind_open = false;
    bool savestate_input_guard = false;
    bool ui_capture = false;
};

// True when nothing in the context blocks live input.
bool pad_ext_live(const PadInputContext& context);

// This frame's pad into the serial port: a pad word of 0 or more is the console's
// active-low button word; -1 takes live input (none yet: all buttons released).
void sample_pad_into_sio(int32_t pad_word);
void sample_headless_pad_into_sio(int32_t pad_word);
// The frame's input stamp for the latency ring.
uint64_t env_pad_hold_apply();
void mod_controller_source_begin_frame();

bool savestate_input_guard_active();
bool psx_host_ui_capture_active();

// Local mouse: whether it reads the window this frame, and the relative mode it needs.
void psx_local_mouse_begin(platform::Window* window, bool live);
void mouse_capture_sync();

} // namespace psx::frontend
