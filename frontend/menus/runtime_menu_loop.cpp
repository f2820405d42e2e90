// The host while the runtime menu is open: the guest stands still, the host keeps its
// window, keyboard and gamepads alive and feeds the menu, then leaves the presentation as
// after a fresh load. runtime_menu_host_loop is declared with the other blocking loops
// (host_menus.h).
#include <cstdint>

#include "debug/reports/crash_trace.h"
#include "debug/rings/debug_hooks.h"
#include "frontend/audio/audio_output.h"
#include "frontend/input/events/event_drain.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/input/events/host_event_neighbours.h"
#include "frontend/menus/host_menus.h"
#include "frontend/session/host_exit.h"
#include "frontend/session/host_window.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/present/depth24_present.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform.h"
#include "platform/platform_audio.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"
#include "frontend/present/present_paths.h"
#include "frontend/osd/savestate_notices.h"
#include "frontend/video/dynres_step.h"
#include "machine/seams/devices.h"
#include "render_gl/present/frame_pacer.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

enum MenuInput : int { kBack = 1, kUp = 2, kDown = 3, kLeft = 4, kRight = 5, kAccept = 6 };

constexpr int kButtonSouth = 0;
constexpr int kButtonEast = 1;
constexpr int kButtonBack = 4;
constexpr int kButtonLeftStick = 7;
constexpr int kButtonDpadUp = 11;
constexpr int kButtonDpadDown = 12;
constexpr int kButtonDpadLeft = 13;
constexpr int kButtonDpadRight = 14;

constexpr uint32_t kSleepMs = 8;
constexpr uint32_t kHeadlessSleepMs = 1;

struct ButtonInput {
    int button;
    int input;
};
constexpr ButtonInput kButtonInputs[] = {
    {kButtonEast, kBack},     {kButtonDpadUp, kUp},       {kButtonDpadDown, kDown},
    {kButtonDpadLeft, kLeft}, {kButtonDpadRight, kRight}, {kButtonSouth, kAccept},
};
constexpr int kButtonInputCount = sizeof kButtonInputs / sizeof kButtonInputs[0];

struct GamepadMemory {
    bool held[kButtonInputCount] = {};
    bool chord = false; // BACK + LEFT_STICK
    bool stick = false; // LEFT_STICK, for the chord's press edge
};

HostEventNeighbours& nb() { return host_event_neighbours(); }

bool pressed(platform::Gamepad* pad, int button) { return pad && platform::gamepad_button(pad, button); }

GamepadMemory read_gamepad() {
    platform::Gamepad* pad = g_player.gamepad;
    GamepadMemory m;
    for (int i = 0; i < kButtonInputCount; ++i) m.held[i] = pressed(pad, kButtonInputs[i].button);
    m.stick = pressed(pad, kButtonLeftStick);
    m.chord = pressed(pad, kButtonBack) && m.stick;
    return m;
}

int key_input(int32_t key) {
    static const int32_t kRight_ = platform::keycode_from_name("Right");
    static const int32_t kLeft_ = platform::keycode_from_name("Left");
    static const int32_t kDown_ = platform::keycode_from_name("Down");
    static const int32_t kUp_ = platform::keycode_from_name("Up");
    switch (key) {
        case 8:  // Backspace
        case 27: // Escape
            return kBack;
        case 13: // Return
        case 32: // Space
            return kAccept;
        default: break;
    }
    if (key == kRight_) return kRight;
    if (key == kLeft_) return kLeft;
    if (key == kDown_) return kDown;
    if (key == kUp_) return kUp;
    return 0;
}

void gamepad_removed() {
    // Rumble and force feedback stop before the handle goes: a pad that comes back must
    // not resume an effect from before.
    close_player(g_player);
    refresh_player_devices();
}

void poll_menu_events() {
    platform::Event e;
    while (platform::poll_event(&e)) {
        switch (e.kind) {
            case platform::EventKind::Quit: nb().runtime_menu_close(); host_planned_exit("sdl_window_close", 0);
            case platform::EventKind::KeyDown:
                if (!e.repeat && is_menu_key(e)) {
                    nb().runtime_menu_close();
                } else if (const int input = key_input(e.key)) {
                    nb().runtime_menu_input(input, e.repeat ? 1 : 0);
                }
                break;
            case platform::EventKind::GamepadAdded: refresh_player_devices(); break;
            case platform::EventKind::GamepadRemoved: gamepad_removed(); break;
            default: break;
        }
    }
}

void feed_gamepad(GamepadMemory& before) {
    const GamepadMemory now = read_gamepad();
    if (pressed(g_player.gamepad, kButtonBack) && now.stick && !before.stick) nb().runtime_menu_close();
    for (int i = 0; i < kButtonInputCount; ++i)
        if (now.held[i] && !before.held[i]) nb().runtime_menu_input(kButtonInputs[i].input, 0);
    before = now;
}

// Back to a just-loaded presentation: nothing measured, paced or shown while the host
// stood still carries into the next frame.
void resume_after_menu(bool chord_held) {
    menu_chord_set_latch(chord_held);
    psx_sdl_audio_set_paused(audio_stream_id(), 0);
    freeze_heartbeat_set_paused(0);
    present_note_state_loaded();
    fps_telemetry_restart_window();
    frame_pacer_reset(frame_pacer_shared());
    frame_pacing_counters_reset();
    audio_set_fade_in_frames(kAudioFadeInFrames);
    depth24_cutover_reset();
    gpu_vblank_clear_deferred_present();
    audio_request_flush();
    dynres_note_savestate_loaded();
    savestate_input_guard_arm(); // resets the local mouse too
}

} // namespace

void runtime_menu_host_loop() {
    if (!nb().runtime_menu_is_open()) return;
    const bool headless = psx::startup::session_values().headless;
    psx_local_mouse_begin(host_window(), false);
    psx_local_mouse_reset();
    freeze_heartbeat_set_paused(1);
    psx_sdl_audio_set_paused(audio_stream_id(), 1);
    GamepadMemory gamepad = read_gamepad();

    while (nb().runtime_menu_is_open()) {
        // No VBlank comes while the menu holds the host: a termination signal is served here.
        if (psx_soft_exit_signal() != 0) {
            nb().runtime_menu_close();
            host_soft_exit_poll();
        }
        if (!headless) poll_menu_events();
        feed_gamepad(gamepad);
        nb().pause_present();
        starvation_watchdog_heartbeat();
        nb().sleep_ms(headless ? kHeadlessSleepMs : kSleepMs);
    }
    resume_after_menu(gamepad.chord);
}

} // namespace psx::frontend
