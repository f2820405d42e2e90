// Values start-up settles before the first VBlank of a session. The host frame only reads
// them; start-up (or a test driver standing in for it) fills them before it registers the
// frame with the GPU.
#pragma once

#include <cstdint>

namespace psx::startup {

struct SessionValues {
    uint64_t session_generation = 0; // incremented for every game session
    bool netplay_pacing = false;     // a netplay session paces the frames
    bool keep_lobby = false;
    bool headless = false;
    bool gl_presenter = false; // the OpenGL context was created
    bool vk_presenter = false; // the Vulkan presenter exists
    bool render_thread_requested = false;
    int render_thread_frames = 2; // frames in flight
    bool present_thread_requested = false;
    int present_thread_slots = 3;
    bool frame_gen_requested = false;
    int frame_gen_method = 0; // 0 redraw, 1 reprojection
    int renderer_backend = 0;
    int vsync_mode = 1;              // 0 off, 1 on, -1 adaptive, 2 variable refresh
    double fast_forward_speed = 4.0; // the player's setting, 1.0 to 5.0
    bool fast_forward_toggle = false;
    // Pad combination codes of the hotkeys: 0 none, else 1000 + a mask of gamepad buttons.
    int32_t rewind_code = 1272;
    int32_t savestate_menu_code = 2040;
    int32_t fast_forward_code = 1528;
    int32_t fast_forward_toggle_code = 0;
    bool rewind_enabled = false;
    bool low_latency_input = false; // re-sample input right before the present
    bool input_route_requested = false;
    bool replay_requested = false;
    // The replay options of the command line (null when not given), kept for the frame's
    // replay step, and the launcher's choice to record a replay from boot.
    const char* replay_file = nullptr;
    const char* replay_verdict_file = nullptr;
    bool replay_fast = false;
    bool record_from_boot = false;
    bool pad_mode_locked = false;    // [controller] lock_mode: the pad's analog mode is never live
    int32_t stick_anti_deadzone = 0; // [controller] anti_deadzone, raw axis units
    double mouse_sensitivity = 1.0; // the PS1 mouse's counts per host pixel
    bool mouse_capture = true;      // relative mouse mode for the PS1 mouse; the MouseCapture hotkey flips it
    bool jogcon_ffb_invert = false; // a wheel's force feedback turns the other way
};

// The one record of the running process.
SessionValues& session_values();

// Back to the values of a process that has not started a session (tests).
void session_values_reset();

} // namespace psx::startup
