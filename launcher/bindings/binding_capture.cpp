/*
 * Runs the state of one pending key or pad capture inside the launcher model. A begin call notes
 * which button, assist action, hotkey or camera key is waiting, and a later set_captured call
 * writes the code into the settings through store. Map-all chains such captures over the 24 PS1
 * buttons and stays active until the walk ends or is cancelled. Hotkey and camera captures only
 * set flags here; their codes are not stored by this code.
 */
#include "launcher/bindings/binding_capture.h"

#include <algorithm>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"

// Holds each index from 0 to 23 exactly once, so a full walk visits every button and none twice.
const int kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

const char* const kButtonNames[] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};

const char* const kHotkeyNames[kLauncherHotkeys] = {
    "Fullscreen", "Reset", "Pause", "Pause (dimmed)", "Fast-forward", "Window bigger", "Window smaller",
    "Volume up", "Volume down", "FPS readout", "Toggle renderer", "Solar level up", "Solar level down",
    "Resume live solar", "Rewind", "Save states menu", "Open launcher", "Fast-forward toggle", "Quick save",
    "Quick load", "Toggle scanlines", "Record replay", "Analog button", "Runtime menu",
    "Swap controller ports", "Capture mouse", "Diagnostic capture mark",
};

constexpr int kCameraKeys = 12;


// Without a profile 12 buttons are assumed, as many as kButtonNames has.
int profile_buttons(const LauncherModel* m) {
    return m->profile ? std::clamp<int>(m->profile->button_count, 0, kLauncherMaxButtons) : 12;
}

// Clamped because the result indexes the per-player settings tables.
int config_player(const LauncherModel* m) { return std::clamp(m->config_player, 0, 7); }

// Sets every capture field, so nothing is left from an earlier capture. Callers that want the
// second slot or an assist action must set that flag after this call.
void start(LauncherModel* m, int b, bool pad) {
    m->capture_active = true;
    m->capture_button = b;
    m->capture_step = 0;
    m->capture_pad = pad ? 1 : 0;
    m->capture_slot_second = false;
    m->capture_assist = false;
}

// Stores code for the running capture into the assist or binding table of its half.
void store(LauncherModel* m, int code, bool pad_half, int32_t* assist, int32_t (*bindings)[24]) {
    // A code from the wrong device is ignored and the capture goes on waiting: a key press does
    // not end a pad capture.
    if (!m || !m->capture_active || (m->capture_pad != 0) != pad_half) return;
    const int b = m->capture_button;
    if (m->capture_assist) {
        if (b >= 0 && b < m->assist_action_count) assist[b] = code;
    } else {
        // The player is read when the code arrives, not when the capture began.
        const int p = config_player(m);
        if (b >= 0 && b < launcher_model_active_button_count(m, p)) bindings[p][b] = code;
    }
    // A button out of range stores nothing but still ends the capture. In map-all the capture
    // stays active, so another press overwrites the same button until the walk is advanced.
    if (!m->map_all) m->capture_active = false;
}

} // namespace

const char* launcher_button_name(int i) { return i >= 0 && i < 12 ? kButtonNames[i] : "?"; }

const char* launcher_hotkey_name(int i) { return i >= 0 && i < kLauncherHotkeys ? kHotkeyNames[i] : "?"; }

void launcher_model_begin_capture(LauncherModel* m, int b) {
    if (m && b >= 0 && b < profile_buttons(m)) start(m, b, false);
}

void launcher_model_begin_capture_slot(LauncherModel* m, int b, int second) {
    if (!m || b < 0 || b >= profile_buttons(m)) return;
    start(m, b, false);
    m->capture_slot_second = second == 1;
}

void launcher_model_begin_pad_capture(LauncherModel* m, int b) {
    if (m && b >= 0 && b < profile_buttons(m)) start(m, b, true);
}

void launcher_model_begin_map_all(LauncherModel* m) {
    if (!m || !lm_serves_psx(m)) return;
    const int p = config_player(m);
    // A gamepad player with no pad GUID is walked with the keyboard instead. The choice is kept in
    // map_all_pad for the whole walk.
    const bool pad = m->settings.input_source[p] == kSourceGamepad && m->settings.input_guid[p][0];
    m->map_all = true;
    m->map_all_pad = pad ? 1 : 0;
    m->map_all_index = 0;
    start(m, kPsxGamepadBindOrder[0], pad);
}

void launcher_model_map_all_advance(LauncherModel* m) {
    if (!m || !m->map_all) return;
    const int next = m->map_all_index + 1;
    // After index 23 the walk is over, and cancelling also clears the map-all fields.
    if (next < 0 || next >= 24) {
        launcher_model_cancel_capture(m);
        return;
    }
    m->map_all_index = next;
    start(m, kPsxGamepadBindOrder[next], m->map_all_pad != 0);
}

void launcher_model_begin_assist_capture(LauncherModel* m, int i, bool pad) {
    if (!m || i < 0 || i >= m->assist_action_count) return;
    start(m, i, pad);
    // Set after start, which clears it. From here capture_button is an assist action index.
    m->capture_assist = true;
}

void launcher_model_set_captured_key(LauncherModel* m, int code) {
    if (m) store(m, code, false, m->settings.assist_keys, m->settings.key_code);
}

void launcher_model_set_captured_pad(LauncherModel* m, int code) {
    if (m) store(m, code, true, m->settings.assist_pads, m->settings.pad_code);
}

void launcher_model_cancel_capture(LauncherModel* m) {
    if (!m) return;
    m->capture_active = false;
    m->capture_step = 0;
    m->capture_pad = 0;
    m->capture_slot_second = false;
    m->capture_assist = false;
    m->map_all = false;
    m->map_all_pad = 0;
    m->map_all_index = 0;
}

// Ends the other capture kinds first, map-all included, so one press cannot serve two of them.
void launcher_model_begin_hk_capture(LauncherModel* m, int h) {
    if (!m || h < 0 || h >= kLauncherHotkeys) return;
    launcher_model_cancel_capture(m);
    m->camera_capture = false;
    m->hotkey_capture = true;
    m->hotkey_index = h;
    m->hotkey_slot = 0;
}

void launcher_model_cancel_hk_capture(LauncherModel* m) {
    if (m) m->hotkey_capture = false;
}

void launcher_model_begin_camera_capture(LauncherModel* m, int c) {
    if (!m || c < 0 || c >= kCameraKeys) return;
    launcher_model_cancel_capture(m);
    m->hotkey_capture = false;
    m->camera_capture = true;
    m->camera_index = c;
}

void launcher_model_cancel_camera_capture(LauncherModel* m) {
    if (m) m->camera_capture = false;
}

int launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int action, int b) {
    if (!m || b < 0 || b >= 32) return 0;
    // For b = 3 the mask action gives 1000 + 8 = 1008 and any other action gives 4. The limit of
    // 32 above keeps the shift within an unsigned int. A negative assist_mask_action means no
    // action uses a mask.
    if (m->assist_mask_action >= 0 && action == m->assist_mask_action) return (int)(1000u + (1u << b));
    return b + 1;
}

void launcher_model_reset_player_bindings(LauncherModel* m, int p) {
    // Does nothing when the bindings live in a store outside the settings or no defaults were
    // supplied, so the player's tables are not overwritten with empty ones.
    if (!m || !m->bindings_in_settings || !m->defaults_present || p < 0 || p > 7) return;
    std::memcpy(m->settings.key_code[p], m->defaults.key_code[p], sizeof m->settings.key_code[p]);
    std::memcpy(m->settings.pad_code[p], m->defaults.pad_code[p], sizeof m->settings.pad_code[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel* m) {
    if (!m) return;
    // Sizes come from the destination, so the default arrays must be at least as large.
    std::memcpy(m->settings.assist_keys, m->default_assist_keys, sizeof m->settings.assist_keys);
    std::memcpy(m->settings.assist_pads, m->default_assist_buttons, sizeof m->settings.assist_pads);
}
