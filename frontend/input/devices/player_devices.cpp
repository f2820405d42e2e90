/*
 * Keeps one player record, g_player, in step with the host's devices and with what console port 1
 * is told about them. set_player_device only stores the wish; refresh_player_devices then opens,
 * keeps or closes the gamepad and, unless netplay, an input route or a replay owns the ports,
 * pushes the matching serial-port profile. pad_sticks_for reads the open device on demand. The
 * force-feedback and rumble fields of the record are shared with the per-frame rumble code, and
 * close_player clears them so that the next pad starts fresh.
 */
#include "frontend/input/devices/player_devices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "codegen/seams/netplay.h"
#include "devices/sio/sio.h"
#include "frontend/session/host_window.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/input_switches.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform_gamepad.h"
#include "machine/seams/netplay.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/selfcheck/selfcheck.h"
#include "startup/session_values.h"

namespace psx::frontend {

PlayerInput g_player;
LastPadProfile g_last_profile;

namespace {

struct FfbSwitch {
    bool enabled = false;
};
FfbSwitch s_ffb;

constexpr int kPadClassPad = 1;
constexpr int kPadClassWheel = 2;
constexpr int kPadClassNegcon = 3;

constexpr int kSioPad = 0;
constexpr int kSioMouse = 1;
constexpr int kSioNegcon = 2;
constexpr int kSioGuncon = 3;

// Numbers for sio_set_pad_type, not to be mixed with the kPadType values a player record holds:
// digital is 0 here but 2 there.
constexpr int kPadTypeSioDigital = 0;
constexpr int kPadTypeSioAnalog = 1;
constexpr int kPadTypeSioJogcon = 2;

std::string lower_copy(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void copy_guid(PlayerInput& p, const std::string& text) {
    // Longer text is cut to 39 characters, which leaves room for the terminator.
    const size_t n = std::min(text.size(), static_cast<size_t>(kGuidTextSize - 1));
    std::memcpy(p.guid, text.data(), n);
    p.guid[n] = '\0';
}

// Having no window at all counts as having focus, so keyboard input still works then.
bool window_lacks_focus() {
    platform::Window* w = host_window();
    return w && !platform::window_has_focus(w);
}

int32_t effective_deadzone(const PlayerInput& p) { return p.deadzone >= 1 ? p.deadzone : g_input_deadzone; }

// The default stick binding: each direction exactly its own axis half.
bool stick_is_default(const ButtonMap& map, int first_entry, int x_axis, int y_axis) {
    // Same order as the map entries: up, down, left, right. Up and left are the negative halves of
    // their axes.
    const BindingSource expected[4] = {{kSourceAxisNegative, y_axis},
                                       {kSourceAxisPositive, y_axis},
                                       {kSourceAxisNegative, x_axis},
                                       {kSourceAxisPositive, x_axis}};
    for (int i = 0; i < 4; ++i) {
        const auto& sources = map[first_entry + i].sources;
        // One extra source on a direction, even beside the expected axis half, makes the whole
        // stick count as rebound.
        if (sources.size() != 1 || sources[0] != expected[i]) return false;
    }
    return true;
}

bool any_active(const platform::Gamepad* pad, const PsxButtonMap& entry, int32_t deadzone) {
    for (const BindingSource& s : entry.sources)
        if (binding_source_active(pad, s, deadzone)) return true;
    return false;
}

// Entries up, down, left, right from first_entry; the stick's bytes at out[0..1].
void read_stick(const PlayerInput& p, const ButtonMap& map, int first_entry, int x_axis, int y_axis, bool negcon,
                uint8_t* out) {
    const int32_t dz = effective_deadzone(p);
    const int32_t anti = psx::startup::session_values().stick_anti_deadzone;
    // An untouched binding keeps the full analog range, with both axes converted together.
    if (stick_is_default(map, first_entry, x_axis, y_axis)) {
        const int16_t x = platform::gamepad_axis(p.gamepad, x_axis);
        psx_stick_to_dualshock(x, platform::gamepad_axis(p.gamepad, y_axis), dz, anti, &out[0], &out[1]);
        // Replaces the X byte with one computed from X alone, so pushing the stick up or down
        // cannot alter the steering.
        if (negcon) out[0] = psx_stick_axis_to_byte(x, dz, anti);
        return;
    }
    // A rebound stick is digital: each direction is either centred or at its end. The later test
    // wins when opposites are held, so left with right gives 255 and up with down gives 255.
    uint8_t x = 128, y = 128;
    if (any_active(p.gamepad, map[first_entry + 2], dz)) x = 0;
    if (any_active(p.gamepad, map[first_entry + 3], dz)) x = 255;
    if (any_active(p.gamepad, map[first_entry + 0], dz)) y = 0;
    if (any_active(p.gamepad, map[first_entry + 1], dz)) y = 255;
    out[0] = x;
    out[1] = y;
}

constexpr int kLeftStickEntries = 16;  // ls_up
constexpr int kRightStickEntries = 20; // rs_up

// Needs the haptic device still open to silence it, so it has to run before
// psx_jogcon_haptic_close.
void stop_ffb(PlayerInput& p) {
    if (p.ffb_playing) {
        const JogconFfbBackend backend = psx_jogcon_haptic_backend(&p.haptic);
        if (backend.stop) backend.stop(backend.context);
    }
    p.ffb_state[0] = p.ffb_state[1] = 0;
    p.ffb_playing = 0;
}

// Step 4 of the refresh: the preferred instance, else the wanted GUID, else the first.
int32_t choose_gamepad(const PlayerInput& p) {
    // Returns 0 when no gamepad is connected; id 0 is skipped in the loop, so the two cannot be
    // confused.
    int32_t guid_match = 0, first = 0;
    const int n = platform::joystick_count();
    for (int i = 0; i < n; ++i) {
        const int32_t id = platform::joystick_id_at(i);
        if (id == 0 || !platform::joystick_is_gamepad(i)) continue;
        const std::string guid = platform::joystick_guid_text(i);
        // The instance separates two identical pads that share a GUID. With a GUID wanted, the
        // instance alone is not enough: a different model under that id is passed over.
        if (id == p.preferred_instance && (p.guid[0] == '\0' || guid == p.guid)) return id;
        // Only remembered, not returned, because the preferred instance may still come later in
        // the list.
        if (!guid_match && p.guid[0] != '\0' && guid == p.guid) guid_match = id;
        if (!first) first = id;
    }
    return guid_match ? guid_match : first;
}

void open_gamepad(PlayerInput& p, int32_t id) {
    platform::Gamepad* pad = platform::gamepad_open(id);
    // The record stays as close_player left it, so the next refresh tries again.
    if (!pad) return;
    p.gamepad = pad;
    p.instance = platform::gamepad_id(pad);
    // Remembering the instance and the GUID makes a later refresh look for this same pad first,
    // even if the player had asked for just any gamepad.
    p.preferred_instance = p.instance;
    copy_guid(p, platform::gamepad_guid_text(pad));
    const char* name = platform::gamepad_name(pad);
    // Decides more than the log line: a wheel gets the JogCon type on the serial port and rules
    // out live pad mode.
    p.is_wheel = psx_controller_name_is_wheel(name) != 0;
    std::printf("vavadadiz runtime: opened controller for slot %d (instance %d): %s\n", 1, p.instance,
                name && *name ? name : "(unnamed)");
    if (p.is_wheel) std::printf("vavadadiz runtime: steering wheel detected for slot %d; using JogCon SIO input\n", 1);
    std::fflush(stdout);
    p.rumble_sent = false;
    p.rumble_error_reported = false;
}

// While this holds, a refresh still opens and closes the host gamepad but leaves the port's
// profile alone.
bool pad_profile_owned_elsewhere() {
    return input_route_session_preserves_ports_on_refresh() != 0 || replay_session_state() != 0;
}

} // namespace

// Changes the record only; an already open gamepad stays open until refresh_player_devices
// compares it with the new choice. A null word counts as empty and selects no device.
void set_player_device(PlayerInput& p, const char* word, int32_t pad_type) {
    p.pad_type = pad_type;
    p.guid[0] = '\0';
    const std::string trimmed = trim_copy(word ? word : "");
    const std::string w = lower_copy(trimmed);
    if (w.empty() || w == "none") {
        p.device = kDeviceNone;
    } else if (w == "keyboard") {
        p.device = kDeviceKeyboard;
    } else if (w == "mouse") {
        p.device = kDeviceMouse;
    } else if (w == "guncon") {
        p.device = kDeviceGuncon;
    } else if (w == "auto" || w == "gamepad" || w == "controller") {
        p.device = kDeviceGamepad;
    } else {
        p.device = kDeviceGamepad;
        // The GUID keeps its original letter case, since later comparisons with the pad's own GUID
        // text are exact.
        copy_guid(p, trimmed);
    }
}

// Works with nothing open too, and then just clears the state. The device choice, the wanted GUID
// and the preferred instance survive, which is what lets a refresh find a replugged pad.
void close_player(PlayerInput& p) {
    stop_ffb(p);
    // Closed before the gamepad it was opened from. Clearing haptic_tried afterwards gives the
    // next pad its own attempt at force feedback.
    psx_jogcon_haptic_close(&p.haptic);
    p.haptic_tried = false;
    if (p.gamepad) {
        // Sent only if the last known motor state was running.
        if (p.rumble_small || p.rumble_large) platform::gamepad_rumble(p.gamepad, 0, 0, 0);
        platform::gamepad_close(p.gamepad);
        p.gamepad = nullptr;
        p.instance = -1;
    }
    p.rumble_small = p.rumble_large = 0;
    p.rumble_sent = false;
    p.rumble_error_reported = false;
    p.is_wheel = false;
}

// Call it after a device change and on hot-plug. The gamepad is settled first, because the profile
// depends on whether it turned out to be a wheel and on its instance.
void refresh_player_devices() {
    psx_local_mouse_reset();
    const bool netplay = psx_netplay_active() != 0;
    PlayerInput& p = g_player;

    bool keep = false;
    if (p.gamepad) {
        const bool connected = platform::gamepad_attached(p.gamepad);
        const std::string guid = platform::gamepad_guid_text(p.gamepad);
        // An empty GUID on either side counts as a match. An unplugged pad, or a player switched
        // to another device, fails the test and is closed.
        keep = p.device == kDeviceGamepad && connected && (p.guid[0] == '\0' || guid.empty() || guid == p.guid);
    }
    if (!keep) {
        close_player(p);
        if (p.device == kDeviceGamepad) {
            const int32_t id = choose_gamepad(p);
            if (id) open_gamepad(p, id);
        }
    }

    if (netplay || pad_profile_owned_elsewhere()) return;
    const bool live = live_pad_mode(0) != 0;
    const int32_t pad_class = p.is_wheel                     ? kPadClassWheel
                              : p.pad_type == kPadTypeNegcon ? kPadClassNegcon
                                                             : kPadClassPad;
    // An unchanged live profile is left alone, as applying it again would reset the DualShock
    // state in the middle of play. A profile that is not live is pushed on every refresh.
    if (live && g_last_profile.live && g_last_profile.device == p.device && g_last_profile.pad_class == pad_class &&
        g_last_profile.instance == p.instance)
        return;
    g_last_profile = LastPadProfile{p.device, pad_class, p.instance, live};

    // Runs before the type is chosen, since it attaches the port's device and supplies the start
    // mode used below.
    const int start_mode = assert_sio_pad_profile(0, false);
    if (live) {
        sio_reset_dualshock(0);
        return;
    }
    // A mod's type wins over the wheel, and the wheel over the start mode; a start mode other than
    // 1 leaves the pad digital.
    int type = kPadTypeSioDigital;
    if (const int32_t mod_type = mod_pad_transform_initial_type(0); mod_type >= 0)
        type = mod_type;
    else if (p.is_wheel)
        type = kPadTypeSioJogcon;
    else if (start_mode == 1)
        type = kPadTypeSioAnalog;
    // Overrides the capability pushed by assert_sio_pad_profile. With a digital pad (type 2) and a
    // mod asking for type 1, that call set 0, yet the analog type needs 1.
    if (type == kPadTypeSioAnalog || type == kPadTypeSioJogcon) sio_set_pad_config_capable(0, 1);
    sio_set_pad_type(0, type, 128, 128, 128, 128);
}

// Only port 1 has a player record; other ports read as that record.
int assert_sio_pad_profile(int port, bool connected_by_default) {
    const PlayerInput& p = g_player;
    // A multitap without analog support turns any pad type into digital for the start mode and the
    // capability: an analog pad (1) becomes 2. The NeGcon test further down still reads the
    // player's own type.
    const int32_t d = sio_pad_on_multitap() && !sio_get_multitap_analog() ? kPadTypeDigital : p.pad_type;
    const bool live = live_pad_mode(port) != 0;
    const ControllerPresentationPolicy* policy = mod_controller_policy(port);
    // Live mode starts in 2 whatever the player's pad type; otherwise a mod's policy comes before
    // the settings.
    const int start = live ? 2 : policy ? policy->initial_mode : d;

    int sio_device = kSioPad;
    switch (p.device) {
        case kDeviceKeyboard:
        case kDeviceGamepad: sio_device = p.pad_type == kPadTypeNegcon ? kSioNegcon : kSioPad; break;
        case kDeviceMouse: sio_device = kSioMouse; break;
        case kDeviceGuncon: sio_device = kSioGuncon; break;
        default: break;
    }
    sio_set_port_device(port, sio_device);
    // connected_by_default matters only for a player without a device; a chosen gamepad counts as
    // connected even while unplugged.
    sio_set_pad_connected(port, p.device != kDeviceNone ? 1 : (connected_by_default ? 1 : 0));
    const bool capable = policy ? policy->analog_capable : (live || p.is_wheel || d != kPadTypeDigital);
    sio_set_pad_config_capable(port, capable ? 1 : 0);
    return start;
}

// One reason against is enough for 0. Besides the player's own choices, these are mods that set
// the pad's mode or input, a multitap, netplay, and recorded or replayed input, where the pad
// state must not depend on the local player's button. The port only selects which mod settings are
// asked.
int live_pad_mode(int port) {
    const PlayerInput& p = g_player;
    const auto& session = psx::startup::session_values();
    if (session.pad_mode_locked || p.is_wheel || p.pad_type == kPadTypeNegcon) return 0;
    if (p.device == kDeviceMouse || p.device == kDeviceGuncon) return 0;
    if (mod_controller_policy(port) || mod_controller_mode_override(port) >= 0) return 0;
    if (mod_controller_source_present(port) || mod_pad_transform_initial_type(port) >= 0) return 0;
    if (sio_pad_on_multitap() || psx_netplay_active()) return 0;
    const int replay = replay_session_state();
    if (replay == 3 || replay == 4) return 0;
    if (psx_selfcheck_input_locked() || psx_selfcheck_replay_input()) return 0;
    if (session.input_route_requested || session.replay_requested || input_route_session_recording()) return 0;
    return 1;
}

void pad_sticks_for(const PlayerInput& p, int player_number, uint8_t sticks[4], bool negcon) {
    // Each early return below leaves the sticks centred.
    std::fill(sticks, sticks + 4, 0x80);
    if (p.device == kDeviceKeyboard) {
        // Only the keyboard needs focus here; a gamepad is read in the background as well.
        if (window_lacks_focus()) return;
        int count = 0;
        psx_keybinds_sticks(platform::keyboard_state(&count), player_number, sticks);
        return;
    }
    if (p.device != kDeviceGamepad || !p.gamepad) return;
    const ButtonMap& map = controller_map_for(p);
    // Axes 0 and 1 are the left stick, 2 and 3 the right. NeGcon steering applies to the left
    // stick alone.
    read_stick(p, map, kLeftStickEntries, 0, 1, negcon, &sticks[0]);
    read_stick(p, map, kRightStickEntries, 2, 3, false, &sticks[2]);
}

int dev_any_input_enabled() { return psx::switches::kDevInput.get() ? 1 : 0; }

// Writes nothing for a centred stick, so the caller must fill the four bytes beforehand. When
// several pads are pushed, the last in the list wins, separately for each stick.
void dev_any_controller_sticks(uint8_t sticks[4]) {
    const int32_t anti = psx::startup::session_values().stick_anti_deadzone;
    const int n = platform::joystick_count();
    for (int i = 0; i < n; ++i) {
        if (!platform::joystick_is_gamepad(i)) continue;
        const int32_t id = platform::joystick_id_at(i);
        platform::Gamepad* pad = platform::gamepad_from_id(id);
        if (!pad) pad = platform::gamepad_open(id); // stays open for the process
        if (!pad) continue;
        for (int stick = 0; stick < 2; ++stick) {
            uint8_t x = 0x80, y = 0x80;
            psx_stick_to_dualshock(platform::gamepad_axis(pad, stick * 2), platform::gamepad_axis(pad, stick * 2 + 1),
                                   g_input_deadzone, anti, &x, &y);
            if (x == 128 && y == 128) continue;
            sticks[stick * 2] = x;
            sticks[stick * 2 + 1] = y;
        }
    }
}

void player_devices_reset() {
    // Must come before the record is overwritten, or the open gamepad and haptic handles would be
    // lost.
    close_player(g_player);
    g_player = PlayerInput{};
    g_last_profile = LastPadProfile{};
    s_ffb = FfbSwitch{};
    psx::switches::kDevInput.reset();
}

} // namespace psx::frontend

using namespace psx::frontend;

extern "C" {

// Lowers the name's ASCII letters and looks for each word anywhere in it, so "My G29 Racing"
// matches through "g29". Null and empty names are not wheels.
int psx_controller_name_is_wheel(const char* name) {
    if (!name || !*name) return 0;
    static constexpr const char* kWheelWords[] = {"wheel", "g29",           "g920",         "g923",    "g27",
                                                  "g25",   "driving force", "t150",         "t300",    "t500",
                                                  "t248",  "tx racing",     "thrustmaster", "fanatec", "moza"};
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* word : kWheelWords)
        if (lower.find(word) != std::string::npos) return 1;
    return 0;
}

int psx_mod_read_local_pad_sticks(int remote, uint8_t out[4]) {
    if (!out) return 0;
    std::fill(out, out + 4, 0x80);
    // Mods get centred sticks and 0 for a remote player and during netplay, where local readings
    // would differ between peers.
    if (remote || psx_netplay_active() || psx_netplay_is_resimulating()) return 0;
    const PlayerInput& p = g_player;
    // A keyboard player counts as a live source even without focus: the result is then 1 with
    // centred sticks. A gamepad player with no pad open falls through to the developer input.
    if (p.device == kDeviceKeyboard || (p.device == kDeviceGamepad && p.gamepad)) {
        pad_sticks_for(p, 1, out, false);
        return 1;
    }
    if (!dev_any_input_enabled()) return 0;
    if (!window_lacks_focus()) {
        int count = 0;
        psx_keybinds_sticks(psx::platform::keyboard_state(&count), 1, out);
    }
    // Runs after the keyboard so that a pushed controller stick replaces the keyboard's value,
    // while a centred one leaves it.
    dev_any_controller_sticks(out);
    return 1;
}

void psx_jogcon_ffb_set_player_enabled(int enabled) {
    const bool on = enabled != 0;
    const bool was = s_ffb.enabled;
    s_ffb.enabled = on;
    // Silences the wheel at once instead of at the next frame. The haptic device stays open and
    // haptic_tried stays set, so switching on again reuses it.
    if (was && !on) {
        PlayerInput& p = g_player;
        if (p.ffb_playing) {
            const JogconFfbBackend backend = psx_jogcon_haptic_backend(&p.haptic);
            if (backend.stop) backend.stop(backend.context);
        }
        p.ffb_state[0] = p.ffb_state[1] = 0;
        p.ffb_playing = 0;
    }
    if (was != on) {
        std::printf("vavadadiz: EXPERIMENTAL JogCon wheel force feedback %s (player setting)\n", on ? "on" : "off");
        std::fflush(stdout);
    }
}

int psx_jogcon_ffb_player_enabled(void) { return s_ffb.enabled ? 1 : 0; }

int psx_debug_push_host_key(const char* key_name, int down, uint16_t modifiers) {
    // A null name becomes empty text; scancode 0 means the name is unknown and nothing is queued.
    const int scancode = psx::platform::scancode_from_name(key_name ? key_name : "");
    if (scancode == 0) return 0;
    const int32_t key = psx::platform::key_from_scancode(scancode);
    return psx::platform::push_key_event(down != 0, scancode, key, modifiers, psx::platform::window_id(host_window()))
               ? 1
               : 0;
}

int psx_debug_push_host_button(const char* button_name, int down) {
    const int button = psx::platform::gamepad_button_from_name(button_name);
    if (button < 0) return 0;
    // The event carries the open gamepad's instance, or -1 when none is open.
    return psx::platform::push_gamepad_button_event(g_player.instance, button, down != 0) ? 1 : 0;
}

// With a non-zero wheel value this moves and scrolls; with 0 it moves and clicks button 1. A
// failing step returns 0, but events queued before it stay queued.
int psx_debug_push_host_mouse(int wheel, float x, float y) {
    const uint32_t window = psx::platform::window_id(host_window());
    // The pointer is moved first so that the scroll or click follows at the new position.
    if (!psx::platform::push_mouse_motion_event(window, x, y)) return 0;
    if (wheel != 0) return psx::platform::push_mouse_wheel_event(window, static_cast<float>(wheel), x, y) ? 1 : 0;
    if (!psx::platform::push_mouse_button_event(window, 1, true, x, y)) return 0;
    return psx::platform::push_mouse_button_event(window, 1, false, x, y) ? 1 : 0;
}

} // extern "C"
