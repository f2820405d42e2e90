// The player-facing values in effect for the coming run: the title's defaults, then
// settings.toml, then the environment and the launcher. Start-up owns the one record; the
// session set-up reads it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/settings/game_config_apply.h"
#include "startup/session_video.h"

namespace psx::app {

enum HotkeyPad : int { kRewindPad = 0, kSaveStateMenuPad = 1, kFastForwardPad = 2, kFastForwardTogglePad = 3 };

struct RunSettings {
    std::filesystem::path settings_path; // settings.toml beside the executable
    bool player_settings_applied = false;

    int renderer = -1; // -1 none chosen, 0 software, 1 OpenGL, 2 Vulkan
    bool renderer_from_settings = false;
    int32_t fullscreen = 0;
    uint32_t window_width = 0;
    int32_t aspect_w = 4;
    int32_t aspect_h = 3;
    bool auto_skip_fmv = false;
    bool turbo_loads = false;
    bool fast_boot = false;
    bool bios_hle = true;
    bool has_fast_boot = false; // settings.toml chose them
    bool has_bios_hle = false;
    bool keep_intro = false; // keep the BIOS intro with kernel HLE

    std::array<int32_t, 4> pads{}; // HotkeyPad order
    double fast_forward_speed = 4.0;
    bool fast_forward_toggle = false;

    bool jogcon_force_feedback = false;
    bool multitap = true;
    bool multitap_analog = true;
    bool mouse_player_set = false;

    bool low_latency_input = true;
    bool render_thread = false;
    bool present_thread = false;
    bool frame_generation = false;
    int32_t vsync = 1;
    bool frame_interpolation = false;
    int32_t frame_interpolation_fps = 0;

    bool skip_launcher = false;
    bool player_name_set = false;
    std::string player_name;
    std::string lobby_url;
    bool card1_enabled = true;
    bool card2_enabled = true;
    bool memcard_dir_given = false;    // --memcard-dir named the folder
    int32_t preferred_gamepad_p1 = -1; // the launcher's gamepad index for player 1, -1 none
    bool record_from_boot = false;     // record a replay from boot
};

RunSettings& run_settings();
void run_settings_reset(); // tests

// On at 60 frames a second; set from the environment, read from other threads.
extern std::atomic<bool> g_smooth_60fps;

// The title's defaults for the values above, before settings.toml.
void run_settings_from_title(RunSettings& s, const GameTitleState& title);

// The hotkey pad code kept when it is 0, 1 to 26, 100 to 111 or above 1000; any other
// becomes the action's default under the title's shortcut rules.
int32_t valid_hotkey_pad(int32_t code, int action, const GameTitleState& title);
int32_t default_hotkey_pad(int action, const GameTitleState& title);
// Clamped to 1.0 .. 5.0 and rounded to one decimal; 4.0 when not finite.
double rounded_fast_forward_speed(double speed);

// The video record as configuration leaves it, before the session's switches.
psx::startup::SessionVideo configured_session_video(const RunSettings& s, const GameTitleState& title);

// Hands the host frame the values it reads of the run (startup/session_values.h).
void publish_session_values(const RunSettings& s, const psx::startup::SessionVideo& video);

} // namespace psx::app
